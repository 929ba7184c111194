/*
 * Speaks the LiveJournal XML-RPC methods through one endpoint. Apart from getChallenge, a call
 * sends one struct that starts with the members authMembers makes from an LjAuth, adds its own
 * members, and reads the answer back through the XmlRpc helpers. An LjAuth comes from the
 * password, from a challenge fetched just before, or from a session value that sessionGenerate
 * returned. authMembers and authHeaders belong together, since a cookie login is split between the
 * struct and the HTTP headers. An answer without the part the caller depends on raises PostError.
 * The client keeps no login state, so the caller passes an LjAuth to each authenticated call.
 */
#include "sdk/WebSubmit/protocols/LjClient.h"

#include "sdk/WebSubmit/protocols/XmlRpc.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace Harbek::WebSubmit {

namespace {

// toHex writes lower-case digits. challengeResponse relies on that, because it hashes the inner
// digest again as text, and upper-case digits would give a different response.
QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

LjAuth LjAuth::clear(const QString &password)
{
    LjAuth auth;
    auth.method = Method::Clear;
    auth.password = password;
    return auth;
}

// The response is computed once, here, and the password is not kept in the result. As a challenge
// serves for one use, each call needs an LjAuth made from a new one.
LjAuth LjAuth::fromChallenge(const LjChallenge &challenge, const QString &password)
{
    LjAuth auth;
    auth.method = Method::Challenge;
    auth.challenge = challenge;
    auth.response = LjClient::challengeResponse(challenge.challenge, password);
    return auth;
}

// Takes the bare session value; authHeaders puts the cookie name in front of it.
LjAuth LjAuth::cookie(const QString &session)
{
    LjAuth auth;
    auth.method = Method::Cookie;
    auth.session = session;
    return auth;
}

LjClient::LjClient(XmlRpcEndpoint endpoint, QString username)
    : m_endpoint(std::move(endpoint))
    , m_username(std::move(username))
{ }

QString LjClient::challengeResponse(const QString &challenge, const QString &password)
{
    // The inner digest joins the challenge as its 32 hex characters, not as its 16 raw bytes.
    return md5Hex(challenge.toUtf8() + md5Hex(password.toUtf8()).toLatin1());
}

QString LjClient::subjectLine(const QString &title)
{
    // A run of breaks becomes a single space, so a CR LF pair does not leave two. Trimming comes
    // after the replacement, so breaks at either end vanish as well.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString line = title;
    line.replace(breaks, QStringLiteral(" "));
    line = line.trimmed();
    // 255 characters, not UTF-16 units: never cut a surrogate pair in two.
    qsizetype units = 0;
    // chars counts characters while units counts the UTF-16 units they take: 300 plain letters are
    // cut to 255 units, 300 emoji outside the BMP to 510. A high surrogate in the last position
    // counts as one unit, so units cannot run past the end of the line.
    for (int chars = 0; units < line.size() && chars < 255; ++chars)
        units += line.at(units).isHighSurrogate() && units + 1 < line.size() ? 2 : 1;
    return line.left(units);
}

LjChallenge LjClient::getChallenge() const
{
    const QVariant value = m_endpoint.call(QStringLiteral("LJ.XMLRPC.getchallenge"), {});
    LjChallenge c;
    // Stamped once the answer is in, on the steady clock, so a change of the system time does not
    // lengthen or shorten the challenge's life.
    c.received = std::chrono::steady_clock::now();
    c.challenge = XmlRpc::text(XmlRpc::member(value, QStringLiteral("challenge")));
    if (c.challenge.isEmpty())
        throw PostError(QStringLiteral("%1 没有返回登录挑战（getchallenge）").arg(m_endpoint.serviceName()));
    bool okServer = false, okExpire = false;
    const qint64 server = XmlRpc::toInt(XmlRpc::member(value, QStringLiteral("server_time")), &okServer);
    const qint64 expire = XmlRpc::toInt(XmlRpc::member(value, QStringLiteral("expire_time")), &okExpire);
    // The life as the server states it; the protocol's 60 s when it states none.
    c.life = std::chrono::seconds(okServer && okExpire ? std::max<qint64>(0, expire - server) : 60);
    return c;
}

// Builds the start of the request struct that the calling method then extends. For a cookie login
// it names the method only; the session itself travels in the headers from authHeaders.
QVariantMap LjClient::authMembers(const LjAuth &auth) const
{
    QVariantMap m;
    m.insert(QStringLiteral("username"), m_username);
    switch (auth.method) {
    case LjAuth::Method::Clear:
        m.insert(QStringLiteral("auth_method"), QStringLiteral("clear"));
        m.insert(QStringLiteral("password"), auth.password);
        break;
    case LjAuth::Method::Challenge:
        m.insert(QStringLiteral("auth_method"), QStringLiteral("challenge"));
        m.insert(QStringLiteral("auth_challenge"), auth.challenge.challenge);
        m.insert(QStringLiteral("auth_response"), auth.response);
        break;
    case LjAuth::Method::Cookie:
        m.insert(QStringLiteral("auth_method"), QStringLiteral("cookie"));
        break;
    }
    return m;
}

HttpHeaders LjClient::authHeaders(const LjAuth &auth) const
{
    // The other two methods carry their proof inside the struct and need no extra headers.
    if (auth.method != LjAuth::Method::Cookie)
        return HttpHeaders();
    return { { QByteArrayLiteral("X-LJ-Auth"), QByteArrayLiteral("cookie") },
        { QByteArrayLiteral("Cookie"), "ljsession=" + auth.session.toUtf8() } };
}

// Trades one proof of identity for a session value. Passed to LjAuth::cookie, it serves later
// calls without a new challenge for each.
QString LjClient::sessionGenerate(const LjAuth &auth, bool longLived) const
{
    QVariantMap request = authMembers(auth);
    request.insert(QStringLiteral("ver"), 1);
    request.insert(QStringLiteral("expiration"), longLived ? QStringLiteral("long") : QStringLiteral("short"));
    const QVariant value = m_endpoint.call(QStringLiteral("LJ.XMLRPC.sessiongenerate"), { request }, authHeaders(auth));
    const QString session = XmlRpc::text(XmlRpc::member(value, QStringLiteral("ljsession")));
    if (session.isEmpty())
        throw PostError(QStringLiteral("%1 没有返回登录会话（sessiongenerate）").arg(m_endpoint.serviceName()));
    return session;
}

QStringList LjClient::login(const LjAuth &auth) const
{
    QVariantMap request = authMembers(auth);
    request.insert(QStringLiteral("ver"), 1);
    const QVariant value = m_endpoint.call(QStringLiteral("LJ.XMLRPC.login"), { request }, authHeaders(auth));
    QStringList journals;
    // A usejournals value that cannot be read as a list yields no journals rather than an error.
    for (const QVariant &journal : XmlRpc::member(value, QStringLiteral("usejournals")).toList())
        journals << XmlRpc::text(journal);
    return journals;
}

LjPostResult LjClient::postEvent(const LjAuth &auth, const LjEntry &entry) const
{
    QVariantMap request = authMembers(auth);
    request.insert(QStringLiteral("ver"), 1);
    request.insert(QStringLiteral("lineendings"), QStringLiteral("unix"));
    request.insert(QStringLiteral("subject"), subjectLine(entry.subject));
    QString event = entry.html;
    // The pairs have to go first: replacing lone CRs before them would turn each CR LF into two
    // newlines.
    event.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    request.insert(QStringLiteral("event"), event);
    request.insert(QStringLiteral("security"), QStringLiteral("public"));
    // The date fields carry no zone. They are taken from the time as it stands, without
    // conversion, so entry.time must already be in the local time the journal should show.
    const QDateTime when = entry.time.isValid() ? entry.time : QDateTime::currentDateTime();
    request.insert(QStringLiteral("year"), when.date().year());
    request.insert(QStringLiteral("mon"), when.date().month());
    request.insert(QStringLiteral("day"), when.date().day());
    request.insert(QStringLiteral("hour"), when.time().hour());
    request.insert(QStringLiteral("min"), when.time().minute());
    if (!entry.usejournal.isEmpty())
        request.insert(QStringLiteral("usejournal"), entry.usejournal);
    QVariantMap props;
    // Tells the server that the body is finished HTML, so that it does not turn the newlines in it
    // into line breaks.
    props.insert(QStringLiteral("opt_preformatted"), true);
    if (entry.backdated)
        props.insert(QStringLiteral("opt_backdated"), true);
    if (!entry.tags.isEmpty())
        props.insert(QStringLiteral("taglist"), entry.tags.join(QStringLiteral(", ")));
    request.insert(QStringLiteral("props"), props);

    const QVariant value
        = m_endpoint.callCreating(QStringLiteral("LJ.XMLRPC.postevent"), { request }, authHeaders(auth));
    // This check must come before itemid is read. Further down a missing itemid means a held post,
    // and without the check an answer of the wrong shape would pass as one.
    if (value.typeId() != QMetaType::QVariantMap)
        throw PostError(QStringLiteral("%1 对 postevent 的回应不是结构体").arg(m_endpoint.serviceName()));
    LjPostResult result;
    // Masking comes before the whitespace is folded, so redact sees the text as the server sent
    // it.
    result.message = m_endpoint.redact(XmlRpc::text(XmlRpc::member(value, QStringLiteral("message")))).simplified();
    bool hasItem = false;
    result.itemId = XmlRpc::toInt(XmlRpc::member(value, QStringLiteral("itemid")), &hasItem);
    // A struct without a readable itemid is still a success: the server took the post but has not
    // published it. Check queued before using itemId.
    result.queued = !hasItem;
    result.anum = XmlRpc::toInt(XmlRpc::member(value, QStringLiteral("anum")));
    result.url = XmlRpc::text(XmlRpc::member(value, QStringLiteral("url"))).trimmed();
    return result;
}

QList<LjEvent> LjClient::lastEvents(const LjAuth &auth, const QString &usejournal, int howmany) const
{
    QVariantMap request = authMembers(auth);
    request.insert(QStringLiteral("ver"), 1);
    request.insert(QStringLiteral("selecttype"), QStringLiteral("lastn"));
    request.insert(QStringLiteral("howmany"), howmany);
    request.insert(QStringLiteral("noprops"), 1);
    request.insert(QStringLiteral("lineendings"), QStringLiteral("unix"));
    if (!usejournal.isEmpty())
        request.insert(QStringLiteral("usejournal"), usejournal);
    const QVariant value = m_endpoint.call(QStringLiteral("LJ.XMLRPC.getevents"), { request }, authHeaders(auth));
    const QVariant events = XmlRpc::member(value, QStringLiteral("events"));
    // Tells a journal without entries, which sends an empty list, from an answer that has no list
    // at all.
    if (events.typeId() != QMetaType::QVariantList)
        throw PostError(QStringLiteral("%1 对 getevents 的回应里没有 events 列表").arg(m_endpoint.serviceName()));
    QList<LjEvent> result;
    for (const QVariant &item : events.toList()) {
        LjEvent event;
        bool hasItem = false;
        event.itemId = XmlRpc::toInt(XmlRpc::member(item, QStringLiteral("itemid")), &hasItem);
        // One entry without an id fails the whole call instead of being skipped, so a returned
        // list has no silent gaps.
        if (!hasItem)
            throw PostError(QStringLiteral("%1 对 getevents 的回应里有一篇没有 itemid").arg(m_endpoint.serviceName()));
        event.anum = XmlRpc::toInt(XmlRpc::member(item, QStringLiteral("anum")));
        event.subject = XmlRpc::text(XmlRpc::member(item, QStringLiteral("subject")));
        event.event = XmlRpc::text(XmlRpc::member(item, QStringLiteral("event")));
        event.url = XmlRpc::text(XmlRpc::member(item, QStringLiteral("url"))).trimmed();
        // The text has no zone, so Qt reads it as local time of this machine; compare it by its
        // date and clock fields. Text of another shape gives an invalid QDateTime, and the entry
        // is listed all the same.
        event.eventTime
            = QDateTime::fromString(XmlRpc::text(XmlRpc::member(item, QStringLiteral("eventtime"))).trimmed(),
                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        result.append(event);
    }
    return result;
}

} // namespace Harbek::WebSubmit
