/*
 * Plays a LiveJournal or Dreamwidth XML-RPC server from memory, the flavor choosing where the two
 * differ. answer() receives a decoded call, hands out challenges itself and puts the other known
 * methods through authenticate() before they do their work; a refusal is thrown as a Fault.
 * Accounts, communities, challenges, sessions and entries are shared state under the base class's
 * m_mutex. The setup and query methods take that lock themselves, while the request methods do not
 * and rely on it being held. Accounts and communities must be added before a request names them.
 */
#include "support/doubles/LjDouble.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace Doubles {

namespace {

using T = WireValue::Type;

// Hashes the UTF-8 bytes and gives lower-case hex. authenticate() compares case-sensitively, so a
// client sending upper-case hex is refused.
QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Brings a name to the form used as key for accounts, communities and newest times: " My-Journal "
// becomes "my_journal". A name that skips this step on its way in or on lookup would not be found.
QString canonical(QString name)
{
    return name.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    // sizeof counts the closing NUL, 63 in all; less one gives 62, and bounded() excludes its
    // limit, so the index stays within 0 to 61 and never picks the NUL.
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return s;
}

// Finds the session among several cookies: "a=1; ljsession=xyz" gives "xyz". Only the 10-character
// prefix is cut off, so a further "=" in the value survives. Without such a cookie the result is
// empty and matches no session.
QString sessionFromCookie(const std::string &header)
{
    for (const QString &part : QString::fromStdString(header).split(QLatin1Char(';'))) {
        const QString kv = part.trimmed();
        if (kv.startsWith(QLatin1String("ljsession=")))
            return kv.mid(10);
    }
    return QString();
}

} // namespace

// Builds the fault text from the code's range: below 200 it has no prefix, from 200 to 499 it is a
// client error, from 500 a server error. Code 200 with detail "event" gives "Client error: Missing
// required argument(s): event". A code outside the table gets the BUG text, with the prefix of its
// range.
QString LjDouble::errorText(int code, const QString &detail)
{
    static const QMap<int, QString> texts {
        { 100, QStringLiteral("Invalid username") },
        { 101, QStringLiteral("Invalid password") },
        { 105, QStringLiteral("Challenge expired") },
        { 153, QStringLiteral("Incorrect time value") },
        { 155, QStringLiteral("Non-authenticated email address") },
        { 200, QStringLiteral("Missing required argument(s)") },
        { 203, QStringLiteral("Invalid argument(s)") },
        { 204, QStringLiteral("Invalid metadata datatype") },
        { 205, QStringLiteral("Unknown metadata") },
        { 206, QStringLiteral("Invalid destination journal username.") },
        { 207, QStringLiteral("Protocol version mismatch") },
        { 300, QStringLiteral("Don't have access to requested journal") },
        { 305, QStringLiteral("Action forbidden; account is suspended.") },
        { 405, QStringLiteral("Post frequency limit.") },
        { 411, QStringLiteral("Subject too long.") },
        { 500, QStringLiteral("Internal server error") },
    };
    QString text = texts.value(code, QStringLiteral("BUG: Unknown error code!"));
    if (code >= 500)
        text = QStringLiteral("Server error: ") + text;
    else if (code >= 200)
        text = QStringLiteral("Client error: ") + text;
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

namespace {

// Only builds the fault; the caller has to throw it.
Fault fail(int code, const QString &detail = QString())
{
    return { QString::number(code), LjDouble::errorText(code, detail) };
}

} // namespace

LjDouble::LjDouble(Flavor flavor)
    : m_flavor(flavor)
{ }

LjDouble::~LjDouble()
{
    stop();
}

// Adding a name again replaces the account and lifts a suspension. With an empty apiKey a
// Dreamwidth account can still log in with its clear password, but not by challenge.
void LjDouble::addUser(const QString &user, const QString &password, const QString &apiKey)
{
    std::lock_guard lock(m_mutex);
    m_accounts.insert(canonical(user), { canonical(user), password, apiKey, false });
}

// Sets the time that postEvent() checks new posts against, without creating an entry. postEvent()
// moves it forward later.
void LjDouble::setNewestEntryTime(const QString &journal, const QDateTime &localTime)
{
    std::lock_guard lock(m_mutex);
    m_newest.insert(canonical(journal), localTime);
}

// An unknown user is ignored. The login call answers 305 for a suspended account.
void LjDouble::suspend(const QString &user)
{
    std::lock_guard lock(m_mutex);
    auto account = m_accounts.find(canonical(user));
    if (account != m_accounts.end())
        account->suspended = true;
}

void LjDouble::addCommunity(const QString &community, const QStringList &posters, bool moderated)
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    // Posters are stored in canonical form because they are compared with Account::user, which is
    // canonical too.
    for (const QString &p : posters)
        names << canonical(p);
    m_communities.insert(canonical(community), { names, moderated });
}

// Sets the number rather than adding to it; each getchallenge call uses up one.
void LjDouble::expireNextChallenges(int count)
{
    std::lock_guard lock(m_mutex);
    m_expireNext = count;
}

// Sessions are still handed out and kept while this is on; only their use is refused, so they work
// again once it is turned off.
void LjDouble::setRefuseSessions(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuseSessions = refuse;
}

// Marks the sessions that exist now; one generated afterwards is valid.
void LjDouble::expireSessions()
{
    std::lock_guard lock(m_mutex);
    for (Session &s : m_sessions)
        s.expired = true;
}

void LjDouble::setOmitUrl(bool omit)
{
    std::lock_guard lock(m_mutex);
    m_omitUrl = omit;
}

// Every stored entry gets its ids, order and address here. With itemId 5, anum is 5 % 200 + 17 =
// 22 and the page number is 5 * 256 + 22 = 1302. As anum stays between 17 and 216, below 256, both
// parts can be recovered from that number. The returned reference points into m_entries and must
// not be kept past the next append.
LjDouble::Entry &LjDouble::store(Entry entry)
{
    entry.itemId = m_nextItem++;
    entry.anum = entry.itemId % 200 + 17;
    entry.logOrder = m_entries.size() + 1;
    QString host = entry.journal;
    // Underscores are not valid in host names, so the journal my_blog is served at my-blog.
    host.replace(QLatin1Char('_'), QLatin1Char('-'));
    entry.url
        = QStringLiteral("https://%1.%2/%3.html")
              .arg(host,
                  m_flavor == Flavor::Dreamwidth ? QStringLiteral("dreamwidth.org") : QStringLiteral("livejournal.com"))
              .arg(entry.itemId * 256 + entry.anum);
    m_entries.append(entry);
    return m_entries.last();
}

// Seeds an entry directly, with none of postEvent()'s checks: the journal needs no account, and
// the newest time used by the back-in-time check does not move. Poster and journal are the same,
// so it counts as a post in the user's own journal.
void LjDouble::addEntry(
    const QString &journal, const QString &subject, const QString &event, const QDateTime &eventTime)
{
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.poster = canonical(journal);
    entry.journal = canonical(journal);
    entry.subject = subject;
    entry.event = event;
    entry.security = QStringLiteral("public");
    entry.eventTime = eventTime;
    store(entry);
}

// Returns a copy, so the test can read it while the server thread goes on storing entries.
QList<LjDouble::Entry> LjDouble::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

// Used and expired challenges stay in the map, so its size is the number handed out so far.
// Sessions are counted the same way.
int LjDouble::challengesHandedOut() const
{
    std::lock_guard lock(m_mutex);
    return int(m_challenges.size());
}

int LjDouble::sessionsHandedOut() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size());
}

bool LjDouble::serves(const QString &path) const
{
    return path == QLatin1String("/interface/xmlrpc");
}

// Finds the account and checks its credentials by the method the request names, throwing on the
// first mismatch. The result refers into m_accounts, so it holds only while the lock does. *method
// is written before the credentials are checked and means something only when the call returns.
const LjDouble::Account &LjDouble::authenticate(const WireValue &request, const httplib::Request &http, QString *method)
{
    const WireValue username = request.member(QStringLiteral("username"));
    if (!username.is(T::String) || username.scalar.isEmpty())
        throw fail(200);
    const auto account = m_accounts.constFind(canonical(username.scalar));
    if (account == m_accounts.constEnd())
        throw fail(100);

    // A request without auth_method counts as clear.
    const QString auth = request.has(QStringLiteral("auth_method"))
        ? request.member(QStringLiteral("auth_method")).scalar
        : QStringLiteral("clear");
    *method = auth;
    const bool dreamwidth = m_flavor == Flavor::Dreamwidth;
    if (auth == QLatin1String("clear")) {
        const QString password = request.member(QStringLiteral("password")).scalar;
        const QString hpassword = request.member(QStringLiteral("hpassword")).scalar;
        // Dreamwidth takes the password or the API key in password; LiveJournal takes the password
        // there or its MD5 in hpassword. has() is asked too, so leaving the member out is refused
        // even for an account whose password is empty.
        const bool ok = (request.has(QStringLiteral("password"))
                            && (password == account->password
                                || (dreamwidth && !account->apiKey.isEmpty() && password == account->apiKey)))
            || (!dreamwidth && request.has(QStringLiteral("hpassword")) && hpassword == md5Hex(account->password));
        if (!ok)
            throw fail(101);
        return *account;
    }
    if (auth == QLatin1String("challenge")) {
        const QString challenge = request.member(QStringLiteral("auth_challenge")).scalar;
        const QString response = request.member(QStringLiteral("auth_response")).scalar;
        auto it = m_challenges.find(challenge);
        if (it == m_challenges.end() || it->used)
            throw fail(101);
        // Spent before the response is looked at, so a wrong answer uses up the challenge as well
        // and the client has to fetch a new one.
        it->used = true;
        if (it->expired)
            throw fail(dreamwidth ? 105 : 101);
        // The expected response is md5(challenge + md5(secret)), where the secret is the API key
        // on Dreamwidth and the password on LiveJournal. An empty secret is refused outright, or
        // an account without an API key could be entered with the hash of nothing.
        const QString secret = dreamwidth ? account->apiKey : account->password;
        if (secret.isEmpty() || response != md5Hex(challenge + md5Hex(secret)))
            throw fail(101);
        return *account;
    }
    if (auth == QLatin1String("cookie")) {
        // The cookie alone is not enough: the X-LJ-Auth header must announce it, and the session
        // must belong to the user named in the request.
        if (http.get_header_value("X-LJ-Auth") != "cookie")
            throw fail(101);
        const auto session = m_sessions.constFind(sessionFromCookie(http.get_header_value("Cookie")));
        if (m_refuseSessions || session == m_sessions.constEnd() || session->expired || session->user != account->user)
            throw fail(101);
        return *account;
    }
    throw fail(101);
}

WireValue LjDouble::answer(const QString &, const WireCall &call, const httplib::Request &http)
{
    if (call.method == QLatin1String("LJ.XMLRPC.getchallenge")) {
        if (call.params.size() > 1)
            throw fail(203);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const bool expired = m_expireNext > 0;
        // An expired challenge is announced with no life left, so expire_time equals server_time.
        // authenticate() goes by the stored flag and not by the clock, so an ordinary challenge
        // does not run out after its 60 seconds.
        const int life = expired ? 0 : 60;
        // The time is split into the start of its hour and the seconds since: 7265 becomes 7200
        // and 65. The last arg() fills both random fields in one pass.
        const QString challenge = QStringLiteral("c0:%1:%2:%3:%4:%5")
                                      .arg(now - now % 3600)
                                      .arg(now % 3600)
                                      .arg(life)
                                      .arg(randomToken(20), md5Hex(randomToken(16)));
        m_challenges.insert(challenge, { expired, false });
        if (expired)
            --m_expireNext;
        return WireValue::structure({
            { QStringLiteral("auth_scheme"), WireValue::string(QStringLiteral("c0")) },
            { QStringLiteral("server_time"), WireValue::integer(now) },
            { QStringLiteral("challenge"), WireValue::string(challenge) },
            { QStringLiteral("expire_time"), WireValue::integer(now + life) },
        });
    }
    // Checked before the method name, so an unknown method called without a struct gets 200 and
    // not 201.
    if (call.params.size() != 1 || !call.params[0].is(T::Struct))
        throw fail(200, QStringLiteral("one struct expected"));
    const WireValue &request = call.params[0];
    if (call.method == QLatin1String("LJ.XMLRPC.sessiongenerate")) {
        QString method;
        const Account &account = authenticate(request, http, &method);
        // The u number is made from the user name exactly as login makes userid, so the two agree.
        const QString session = QStringLiteral("v2:u%1:s%2:a%3:g%4//1")
                                    .arg(qHash(account.user) % 100000)
                                    .arg(m_sessions.size() + 1)
                                    .arg(randomToken(10), md5Hex(randomToken(16)));
        m_sessions.insert(session, { account.user, false });
        return WireValue::structure({ { QStringLiteral("ljsession"), WireValue::string(session) } });
    }
    if (call.method == QLatin1String("LJ.XMLRPC.login")) {
        // The account's name and the shared journals it may post to (usejournals).
        QString method;
        const Account &account = authenticate(request, http, &method);
        // Comes after authentication, so a wrong password on a suspended account still gets 101.
        if (account.suspended)
            throw fail(305);
        QList<WireValue> journals;
        for (auto it = m_communities.cbegin(); it != m_communities.cend(); ++it)
            if (it->posters.contains(account.user))
                journals << WireValue::string(it.key());
        return WireValue::structure({ { QStringLiteral("userid"), WireValue::integer(qHash(account.user) % 100000) },
            { QStringLiteral("fullname"), WireValue::string(account.user) },
            { QStringLiteral("usejournals"), WireValue::array(journals) } });
    }
    if (call.method == QLatin1String("LJ.XMLRPC.postevent"))
        return postEvent(request, http);
    if (call.method == QLatin1String("LJ.XMLRPC.getevents"))
        return getEvents(request, http);
    // 201 is not in errorText()'s table, so this fault is written out instead of built by fail().
    throw Fault { QStringLiteral("201"), QStringLiteral("Client error: Unknown method") };
}

// Validates the whole request before anything is stored, so a refused post leaves no entry and
// does not move the newest time; a challenge used for it is spent all the same. When several
// things are wrong, the first check in this order decides the fault. Moderated posts and repeats
// leave before store().
WireValue LjDouble::postEvent(const WireValue &request, const httplib::Request &http)
{
    QString authMethod;
    const Account &account = authenticate(request, http, &authMethod);
    const bool dreamwidth = m_flavor == Flavor::Dreamwidth;

    const WireValue ver = request.member(QStringLiteral("ver"));
    // The type counts as well as the value: "1" sent as a string is refused.
    if (!ver.is(T::Int) || ver.toInt() != 1)
        throw fail(207, QStringLiteral("ver 1 (UTF-8) expected"));
    if (!request.member(QStringLiteral("event")).is(T::String)
        || request.member(QStringLiteral("event")).scalar.isEmpty())
        throw fail(200, QStringLiteral("event"));
    // Only checked for presence and spelling; the event text is kept as it was sent.
    const QString lineendings = request.member(QStringLiteral("lineendings")).scalar;
    if (lineendings != QLatin1String("unix") && lineendings != QLatin1String("pc")
        && lineendings != QLatin1String("mac"))
        throw fail(200, QStringLiteral("lineendings"));
    const QString subject = request.member(QStringLiteral("subject")).scalar;
    if (subject.contains(QLatin1Char('\n')) || subject.contains(QLatin1Char('\r')))
        throw fail(203, QStringLiteral("subject has a line break"));
    // Counts code points, not UTF-16 units: 255 emoji outside the basic plane take 510 QChars and
    // still pass.
    if (subject.toUcs4().size() > 255)
        throw fail(411);
    const QString security = request.has(QStringLiteral("security")) ? request.member(QStringLiteral("security")).scalar
                                                                     : QStringLiteral("public");
    if (security != QLatin1String("public") && security != QLatin1String("private")
        && security != QLatin1String("usemask"))
        throw fail(203, QStringLiteral("security"));

    int parts[5] = {};
    const char *names[5] = { "year", "mon", "day", "hour", "min" };
    for (int i = 0; i < 5; ++i) {
        const WireValue v = request.member(QLatin1String(names[i]));
        // A missing field gives 200, one that is present with another type gives 203.
        if (v.is(T::Nil))
            throw fail(200, QLatin1String(names[i]));
        if (!v.is(T::Int))
            throw fail(203, QLatin1String(names[i]));
        parts[i] = int(v.toInt());
    }
    // QDate rejects impossible days such as 30 February, so only hour and minute need their ranges
    // checked by hand.
    if (!QDate(parts[0], parts[1], parts[2]).isValid() || parts[3] < 0 || parts[3] > 23 || parts[4] < 0
        || parts[4] > 59)
        throw fail(203, QStringLiteral("date"));
    if (dreamwidth && (parts[0] < 1970 || parts[0] > 2037))
        throw fail(203, QStringLiteral("year"));

    QString journal = account.user;
    bool moderated = false;
    // The name is looked up among the communities: an unknown one gives 206, a known one the
    // account may not post to gives 300.
    if (request.has(QStringLiteral("usejournal"))) {
        journal = canonical(request.member(QStringLiteral("usejournal")).scalar);
        const auto community = m_communities.constFind(journal);
        if (community == m_communities.constEnd())
            throw fail(206);
        if (!community->posters.contains(account.user))
            throw fail(300);
        moderated = community->moderated;
    }

    Entry entry;
    const WireValue props = request.member(QStringLiteral("props"));
    if (!props.is(T::Nil)) {
        if (!props.is(T::Struct))
            throw fail(204, QStringLiteral("props"));
        // Strict on purpose of catching client mistakes: a name outside this list gives 205, a
        // known one of the wrong type 204. opt_nocomments is checked for its type but not kept in
        // the entry.
        for (auto it = props.members.cbegin(); it != props.members.cend(); ++it) {
            const QString &name = it.key();
            if (name == QLatin1String("opt_preformatted") || name == QLatin1String("opt_nocomments")
                || name == QLatin1String("opt_backdated")) {
                if (!it.value().is(T::Boolean))
                    throw fail(204, name);
                if (name == QLatin1String("opt_preformatted"))
                    entry.preformatted = it.value().isTrue();
                if (name == QLatin1String("opt_backdated"))
                    entry.backdated = it.value().isTrue();
            } else if (name == QLatin1String("taglist")) {
                if (it.value().is(T::String)) {
                    for (const QString &tag : it.value().scalar.split(QLatin1Char(','), Qt::SkipEmptyParts))
                        entry.tags << tag.trimmed();
                } else if (dreamwidth && it.value().is(T::Array)) {
                    for (const WireValue &tag : it.value().items)
                        entry.tags << tag.scalar.trimmed();
                } else {
                    throw fail(204, name);
                }
            } else {
                throw fail(205, name);
            }
        }
    }

    // "Are they trying to post back in time?": only in the poster's own journal.
    const QDateTime when(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4]));
    const QDateTime newest = m_newest.value(journal);
    // The comparison is strict, so a post in the same minute as the newest passes: against 12:00,
    // 11:59 gives 153 and 12:00 does not. Posts carry no seconds, so a newest time set to 12:00:30
    // does refuse one at 12:00. With no newest time known the value is invalid and the check is
    // skipped.
    if (journal == account.user && !entry.backdated && newest.isValid() && when < newest)
        throw fail(153,
            QStringLiteral("You have an entry which was posted at %1, but you're trying to post an entry before "
                           "this. Please check the date and time of both entries. If the other entry is set in the "
                           "future on purpose, edit that entry to use the \"Date Out of Order\" option. Otherwise, "
                           "use the \"Date Out of Order\" option for this entry instead.")
                .arg(newest.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));

    entry.poster = account.user;
    entry.journal = journal;
    entry.subject = subject;
    entry.event = request.member(QStringLiteral("event")).scalar;
    entry.security = security;
    entry.authMethod = authMethod;

    // A moderated post is not stored and gets neither itemid nor url, so a client must cope with
    // an answer holding only message.
    if (moderated)
        return WireValue::structure({ { QStringLiteral("message"),
            WireValue::string(QStringLiteral("The entry was submitted to the moderation queue.")) } });

    // Duplicate protection: the same text again gives back the earlier entry.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const Entry &last = m_entries.at(i);
        if (last.poster != entry.poster || last.journal != entry.journal)
            continue;
        // Taking over the earlier entry brings its itemId along, which is not 0, so the storing
        // step below is skipped and the client gets the same id and address. Date, tags and other
        // props are not compared.
        if (last.subject == entry.subject && last.event == entry.event && last.security == entry.security)
            entry = last;
        // Only the latest entry by this poster in this journal is compared: posting A, B and then
        // A again stores a third entry.
        break;
    }
    if (entry.itemId == 0) {
        entry.eventTime = when;
        entry = store(entry);
        // The newest time only moves forward, and a backdated entry does not move it, or it would
        // block ordinary posts behind its date.
        if (!entry.backdated && (!newest.isValid() || when > newest))
            m_newest.insert(journal, when);
    }
    QMap<QString, WireValue> result { { QStringLiteral("itemid"), WireValue::integer(entry.itemId) },
        { QStringLiteral("anum"), WireValue::integer(entry.anum) } };
    if (!m_omitUrl)
        result.insert(QStringLiteral("url"), WireValue::string(entry.url));
    return WireValue::structure(result);
}

namespace {

// Newline and tab are the only control characters let through. A carriage return or DEL counts as
// not plain, so text with CRLF line ends goes out as base64.
bool plainAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')))
            return false;
    return true;
}

// Text as the servers' XML-RPC layer sends it: anything beyond plain ASCII goes as base64.
WireValue textValue(const QString &text)
{
    if (plainAscii(text))
        return WireValue::string(text);
    // The scalar holds the encoded text itself: "é" is the UTF-8 bytes C3 A9 and becomes "w6k=".
    WireValue value;
    value.type = T::Base64;
    value.scalar = QString::fromLatin1(text.toUtf8().toBase64());
    return value;
}

} // namespace

// Collects the journal's entries, sorts them, narrows them by selecttype and turns the rest into
// structs. Reading a community needs the same poster right as posting to it. Having no entries
// gives an empty events array, not a fault.
WireValue LjDouble::getEvents(const WireValue &request, const httplib::Request &http)
{
    QString authMethod;
    const Account &account = authenticate(request, http, &authMethod);
    QString journal = account.user;
    if (request.has(QStringLiteral("usejournal"))) {
        journal = canonical(request.member(QStringLiteral("usejournal")).scalar);
        const auto community = m_communities.constFind(journal);
        if (community == m_communities.constEnd())
            throw fail(206);
        if (!community->posters.contains(account.user))
            throw fail(300);
    }
    const bool community = journal != account.user;
    const QString selecttype = request.member(QStringLiteral("selecttype")).scalar;
    if (selecttype.isEmpty())
        throw fail(200, QStringLiteral("selecttype"));

    QList<Entry> listed;
    for (const Entry &e : std::as_const(m_entries))
        if (e.journal == journal)
            listed.append(e);
    // Newest first: by the entry's date in a journal, by posting order in a community.
    std::sort(listed.begin(), listed.end(), [community](const Entry &a, const Entry &b) {
        if (!community && a.eventTime != b.eventTime)
            return a.eventTime > b.eventTime;
        return a.logOrder > b.logOrder;
    });
    if (selecttype == QLatin1String("lastn")) {
        qint64 howmany = 20;
        if (request.has(QStringLiteral("howmany"))) {
            howmany = request.member(QStringLiteral("howmany")).toInt();
            if (howmany < 1)
                throw fail(203, QStringLiteral("howmany"));
        }
        // Asking for 200 gives at most 50, without a fault; leaving howmany out gives at most 20.
        howmany = std::min<qint64>(howmany, 50);
        if (request.has(QStringLiteral("beforedate"))) {
            const QDateTime before = QDateTime::fromString(
                request.member(QStringLiteral("beforedate")).scalar, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!before.isValid())
                throw fail(203, QStringLiteral("beforedate"));
            // The limit is exclusive: an entry dated exactly beforedate is dropped. This runs
            // before the cut below, so howmany counts only entries that are old enough.
            listed.removeIf([&before](const Entry &e) { return e.eventTime >= before; });
        }
        listed = listed.mid(0, howmany);
    } else if (selecttype == QLatin1String("one")) {
        const qint64 itemId = request.member(QStringLiteral("itemid")).toInt();
        // -1 means the latest entry, which is the first after sorting. An id that is not in this
        // journal leaves the list empty.
        if (itemId == -1)
            listed = listed.mid(0, 1);
        else
            listed.removeIf([itemId](const Entry &e) { return e.itemId != itemId; });
    } else {
        throw fail(203, QStringLiteral("selecttype"));
    }

    const bool noprops = request.member(QStringLiteral("noprops")).toInt() != 0;
    QList<WireValue> events;
    for (const Entry &e : std::as_const(listed)) {
        QMap<QString, WireValue> m { { QStringLiteral("itemid"), WireValue::integer(e.itemId) },
            { QStringLiteral("anum"), WireValue::integer(e.anum) },
            { QStringLiteral("eventtime"),
                WireValue::string(e.eventTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) },
            { QStringLiteral("event"), textValue(e.event) }, { QStringLiteral("url"), WireValue::string(e.url) } };
        if (!e.subject.isEmpty())
            m.insert(QStringLiteral("subject"), textValue(e.subject));
        // Left out for public entries, so a reader has to take a missing security as public.
        if (e.security != QLatin1String("public"))
            m.insert(QStringLiteral("security"), WireValue::string(e.security));
        // Present only where someone else's journal was posted to, as in a community.
        if (e.poster != e.journal)
            m.insert(QStringLiteral("poster"), WireValue::string(e.poster));
        if (!noprops) {
            // Sent back as the integer 0 or 1, although postevent accepts only a boolean for it.
            QMap<QString, WireValue> props { { QStringLiteral("opt_preformatted"),
                WireValue::integer(e.preformatted ? 1 : 0) } };
            // However the tags arrived, they leave as one string: a and b become "a, b". An entry
            // without tags has no taglist member.
            if (!e.tags.isEmpty())
                props.insert(QStringLiteral("taglist"), textValue(e.tags.join(QStringLiteral(", "))));
            m.insert(QStringLiteral("props"), WireValue::structure(props));
        }
        events.append(WireValue::structure(m));
    }
    return WireValue::structure({ { QStringLiteral("events"), WireValue::array(events) } });
}

} // namespace Doubles
