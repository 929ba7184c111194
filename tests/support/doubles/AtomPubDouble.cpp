/*
 * Plays an AtomPub blog service in two flavors, which differ in their URL layouts. A request goes
 * through handle, which finds the blog from the path, authenticates, and then serves one entry, a
 * page of the feed or a new post. Entries made by a test through addEntry and those posted by a
 * client land in the same list, so the feed shows both. The methods a test calls take m_mutex,
 * while handle and its helpers take no lock and count on it being held.
 */
#include "support/doubles/AtomPubDouble.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Doubles {

namespace {

const QString AtomNs = QStringLiteral("http://www.w3.org/2005/Atom");
const QString AppNs = QStringLiteral("http://www.w3.org/2007/app");

void plain(httplib::Response &response, int status, const char *text)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

QByteArray headerOf(const httplib::Request &request, const char *name)
{
    return QByteArray::fromStdString(request.get_header_value(name));
}

} // namespace

AtomPubDouble::AtomPubDouble(Flavor flavor)
    : m_flavor(flavor)
{ }

// The server is stopped here and not left to the base class, because a request still running uses
// members that are destroyed as soon as this destructor ends.
AtomPubDouble::~AtomPubDouble()
{
    stop();
}

void AtomPubDouble::addBlog(const QString &user, const QString &apiKey, const QString &blog)
{
    std::lock_guard lock(m_mutex);
    // Blogs are keyed by name alone, so adding the same name again replaces its user and key.
    m_blogs.insert(blog, { user, apiKey });
}

// Affects only the reply to a POST; the feed and the reading of a single entry keep the alternate
// link.
void AtomPubDouble::setOmitAlternate(bool omit)
{
    std::lock_guard lock(m_mutex);
    m_omitAlternate = omit;
}

// Replaces the base URL in the member addresses that entries carry and in the Location header. The
// feed's own links keep the base URL, and an empty origin restores the default.
void AtomPubDouble::setMemberOrigin(const QString &origin)
{
    std::lock_guard lock(m_mutex);
    m_memberOrigin = origin;
}

void AtomPubDouble::addEntry(
    const QString &blog, const QString &title, const QString &html, const QDateTime &when, bool draft)
{
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.blog = blog;
    // A blog that was not added before yields an empty user here, so call addBlog first.
    entry.user = m_blogs.value(blog).user;
    entry.author = entry.user;
    entry.title = title;
    entry.content = html;
    entry.contentType = QStringLiteral("text/html");
    entry.draft = draft ? QStringLiteral("yes") : QStringLiteral("no");
    entry.id = QString::number(m_nextId++);
    entry.url = m_flavor == Flavor::Hatena
        ? QStringLiteral("https://%1/entry/2026/01/04/%2").arg(blog, entry.id)
        : QStringLiteral("http://blog.livedoor.jp/%1/archives/%2.html").arg(blog, entry.id);
    // Both dates start out equal. The feed sorts by edited, so `when` decides where the entry
    // appears.
    entry.published = when.toUTC();
    entry.edited = when.toUTC();
    m_entries.append(entry);
}

int AtomPubDouble::feedReads() const
{
    std::lock_guard lock(m_mutex);
    return m_feedReads;
}

QList<AtomPubDouble::Entry> AtomPubDouble::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

int AtomPubDouble::memberReads() const
{
    std::lock_guard lock(m_mutex);
    return m_memberReads;
}

// Returns "basic" or "wsse" for the method that succeeded, which a new entry records as its
// authMethod, and an empty string on refusal.
QString AtomPubDouble::authenticate(const httplib::Request &request, const Blog &blog)
{
    const QByteArray authorization = headerOf(request, "Authorization").trimmed();
    if (authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
        return pair == (blog.user + QLatin1Char(':') + blog.apiKey).toUtf8() ? QStringLiteral("basic") : QString();
    }
    // WSSE needs two headers: Authorization announces the profile and X-WSSE carries the token
    // itself.
    if (!authorization.startsWith("WSSE ") || !authorization.contains("profile=\"UsernameToken\""))
        return QString();
    // The pattern is strict: the four parts must come in this order, separated by a comma and one
    // space, with nothing after the last quote.
    static const QRegularExpression token(
        QStringLiteral("^UsernameToken Username=\"([^\"]*)\", PasswordDigest=\"([^\"]*)\", Nonce=\"([^\"]*)\", "
                       "Created=\"([^\"]*)\"$"));
    const QRegularExpressionMatch m = token.match(QString::fromUtf8(headerOf(request, "X-WSSE").trimmed()));
    if (!m.hasMatch() || m.captured(1) != blog.user)
        return QString();
    const QByteArray nonce = QByteArray::fromBase64(m.captured(3).toLatin1());
    const QDateTime created = QDateTime::fromString(m.captured(4), Qt::ISODate);
    // The creation time may be at most 300 seconds away from now in either direction, and a nonce
    // that was accepted once is refused the second time.
    if (nonce.isEmpty() || !created.isValid() || qAbs(created.secsTo(QDateTime::currentDateTimeUtc())) > 300
        || m_nonces.contains(nonce))
        return QString();
    // The digest is the Base64 form of SHA-1 over the decoded nonce bytes, the Created text
    // exactly as sent, and the key. Hashing the nonce in its Base64 form would give another
    // result.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(nonce + m.captured(4).toLatin1() + blog.apiKey.toUtf8()), QCryptographicHash::Sha1)
                                  .toBase64();
    if (digest != m.captured(2).toLatin1())
        return QString();
    // The nonce is recorded only after the digest matched, so a refused request does not use it
    // up.
    m_nonces.insert(nonce);
    return QStringLiteral("wsse");
}

// The address an entry is read back from. Its path has to fit the patterns in handle: entry 7 of
// user u and blog b is /u/b/atom/entry/7 on Hatena and /atompub/b/article/7 on the other flavor.
QString AtomPubDouble::memberUri(const Entry &entry) const
{
    const QString origin = m_memberOrigin.isEmpty() ? baseUrl() : m_memberOrigin;
    if (m_flavor == Flavor::Hatena)
        return QStringLiteral("%1/%2/%3/atom/entry/%4").arg(origin, entry.user, entry.blog, entry.id);
    return QStringLiteral("%1/atompub/%2/article/%3").arg(origin, entry.blog, entry.id);
}

namespace {

// Writes the time with a +09:00 offset, so a reader has to honor the offset: 2026-01-04T20:00:00Z
// becomes 2026-01-05T05:00:00+09:00, which is already the next day.
QString japanTime(const QDateTime &utc)
{
    return utc.toOffsetFromUtc(9 * 3600).toString(Qt::ISODate);
}

} // namespace

// Writes one entry element for both the feed and the single-entry document. The caller has already
// declared the namespaces on the writer.
void AtomPubDouble::writeEntry(QXmlStreamWriter &xml, const Entry &entry, bool withAlternate) const
{
    xml.writeStartElement(AtomNs, QStringLiteral("entry"));
    xml.writeTextElement(AtomNs, QStringLiteral("id"), QStringLiteral("tag:example,2026:entry-") + entry.id);
    // An author link first: only the entry's own rel=alternate is the page.
    xml.writeStartElement(AtomNs, QStringLiteral("author"));
    xml.writeTextElement(AtomNs, QStringLiteral("name"), entry.author);
    // An empty element stays open for attributes until the next thing is written, so its
    // attributes must follow at once.
    xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
    xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("alternate"));
    xml.writeAttribute(QStringLiteral("href"), QStringLiteral("https://profile.example/") + entry.user);
    xml.writeEndElement();
    xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
    xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("edit"));
    xml.writeAttribute(QStringLiteral("href"), memberUri(entry));
    if (withAlternate) {
        xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
        xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("alternate"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("text/html"));
        xml.writeAttribute(QStringLiteral("href"), entry.url);
    }
    xml.writeTextElement(AtomNs, QStringLiteral("title"), entry.title);
    // Without a valid published date all three time elements are left out.
    if (entry.published.isValid()) {
        xml.writeTextElement(AtomNs, QStringLiteral("updated"), japanTime(entry.edited));
        xml.writeTextElement(AtomNs, QStringLiteral("published"), japanTime(entry.published));
        xml.writeTextElement(AppNs, QStringLiteral("edited"), japanTime(entry.edited));
    }
    xml.writeStartElement(AtomNs, QStringLiteral("content"));
    xml.writeAttribute(QStringLiteral("type"), entry.contentType);
    xml.writeCharacters(entry.content);
    xml.writeEndElement();
    for (const QString &c : entry.categories) {
        xml.writeEmptyElement(AtomNs, QStringLiteral("category"));
        xml.writeAttribute(QStringLiteral("term"), c);
    }
    xml.writeStartElement(AppNs, QStringLiteral("control"));
    // A value other than "yes" is reported as "no", including the empty one of a post that sent no
    // draft element.
    xml.writeTextElement(
        AppNs, QStringLiteral("draft"), entry.draft == QLatin1String("yes") ? entry.draft : QStringLiteral("no"));
    xml.writeEndElement();
    xml.writeEndElement();
}

QByteArray AtomPubDouble::entryXml(const Entry &entry, bool withAlternate) const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // The namespaces are declared before the root element is started, so they end up on that root.
    xml.writeDefaultNamespace(AtomNs);
    xml.writeNamespace(AppNs, QStringLiteral("app"));
    writeEntry(xml, entry, withAlternate);
    xml.writeEndDocument();
    return out;
}

// Serves one page of a blog's entries, drafts included. The filtered list is built and sorted anew
// for each request, so an entry added between two page reads can shift the later pages.
void AtomPubDouble::answerFeed(const httplib::Request &request, httplib::Response &response, const QString &blogName)
{
    int page = 1;
    if (request.has_param("page")) {
        bool ok = false;
        page = QString::fromStdString(request.get_param_value("page")).toInt(&ok);
        // A page that is not a number or is below 1 is refused before the read is counted, so
        // feedReads covers answered pages only.
        if (!ok || page < 1) {
            plain(response, 400, "400 Bad Request");
            return;
        }
    }
    QList<Entry> listed;
    for (const Entry &e : std::as_const(m_entries))
        if (e.blog == blogName)
            listed.append(e);
    // The latest edit comes first. Equal times are settled by the id as a number, higher first: 10
    // comes before 9, which a text comparison would turn round.
    std::stable_sort(listed.begin(), listed.end(), [](const Entry &a, const Entry &b) {
        if (a.edited != b.edited)
            return a.edited > b.edited;
        return a.id.toLongLong() > b.id.toLongLong();
    });
    ++m_feedReads;
    const QString collection = m_flavor == Flavor::Hatena
        ? QStringLiteral("%1/%2/%3/atom/entry").arg(baseUrl(), m_blogs.value(blogName).user, blogName)
        : QStringLiteral("%1/atompub/%2/article").arg(baseUrl(), blogName);
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(AtomNs);
    xml.writeNamespace(AppNs, QStringLiteral("app"));
    xml.writeStartElement(AtomNs, QStringLiteral("feed"));
    xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
    xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("first"));
    xml.writeAttribute(QStringLiteral("href"), collection);
    // The next link appears only when entries remain beyond this page; a list that fills the page
    // exactly has none, which is how a reader knows to stop.
    if (listed.size() > page * PageSize) {
        xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
        xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("next"));
        xml.writeAttribute(QStringLiteral("href"), collection + QStringLiteral("?page=%1").arg(page + 1));
    }
    xml.writeTextElement(AtomNs, QStringLiteral("title"), blogName);
    // The feed has an alternate link of its own, to the blog's front page, ahead of the entries; a
    // reader must not take it for the page of a post.
    xml.writeEmptyElement(AtomNs, QStringLiteral("link"));
    xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("alternate"));
    xml.writeAttribute(QStringLiteral("href"), QStringLiteral("https://%1/").arg(blogName));
    // Page 1 starts at offset 0. A page past the end gives an empty slice and so a valid feed
    // without entries.
    for (const Entry &e : listed.mid((page - 1) * PageSize, PageSize))
        writeEntry(xml, e, true);
    xml.writeEndElement();
    xml.writeEndDocument();
    response.status = 200;
    response.set_content(out.toStdString(), "application/atom+xml;type=feed");
}

// The checks run in a fixed order: path, blog, credentials, then method and body. An unknown blog
// therefore gets 404 even with a bad password, and a wrong method gets 405 only after
// authentication.
void AtomPubDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    // The trailing number is optional. Without it the capture is empty, and an empty memberId
    // further down means the whole collection.
    static const QRegularExpression hatena(QStringLiteral("^/([^/]+)/([^/]+)/atom/entry(?:/([0-9]+))?$"));
    static const QRegularExpression livedoor(QStringLiteral("^/atompub/([^/]+)/article(?:/([0-9]+))?$"));
    QString user;
    QString blogName;
    QString memberId;
    if (m_flavor == Flavor::Hatena) {
        const QRegularExpressionMatch m = hatena.match(path);
        if (!m.hasMatch()) {
            plain(response, 404, "404 Not Found");
            return;
        }
        user = m.captured(1);
        blogName = m.captured(2);
        memberId = m.captured(3);
    } else {
        const QRegularExpressionMatch m = livedoor.match(path);
        if (!m.hasMatch()) {
            plain(response, 404, "404 Not Found");
            return;
        }
        blogName = m.captured(1);
        memberId = m.captured(2);
    }
    const auto blog = m_blogs.constFind(blogName);
    // Only the Hatena path names the user, so only there can it be compared with the blog's owner;
    // on the other flavor the credentials alone decide.
    if (blog == m_blogs.constEnd() || (m_flavor == Flavor::Hatena && blog->user != user)) {
        plain(response, 404, "404 Not Found");
        return;
    }
    const QString method = authenticate(request, *blog);
    if (method.isEmpty()) {
        response.set_header("WWW-Authenticate", "WSSE profile=\"UsernameToken\"");
        plain(response, 401, "401 Unauthorized");
        return;
    }

    if (!memberId.isEmpty()) {
        if (request.method != "GET") {
            plain(response, 405, "405 Method Not Allowed");
            return;
        }
        for (const Entry &e : std::as_const(m_entries)) {
            // Ids are numbered across all blogs, so the blog is compared too; otherwise one blog's
            // address could deliver another's entry.
            if (e.id == memberId && e.blog == blogName) {
                ++m_memberReads;
                response.status = 200;
                response.set_content(entryXml(e, true).toStdString(), "application/atom+xml;type=entry");
                return;
            }
        }
        plain(response, 404, "404 Not Found");
        return;
    }
    if (request.method == "GET") {
        answerFeed(request, response, blogName);
        return;
    }
    if (request.method != "POST") {
        plain(response, 405, "405 Method Not Allowed");
        return;
    }
    // Comparing only the start accepts a type parameter such as ;type=entry.
    if (!headerOf(request, "Content-Type").toLower().startsWith("application/atom+xml")) {
        plain(response, 400, "400 Bad Request: an Atom entry is expected");
        return;
    }

    Entry entry;
    entry.user = blog->user;
    entry.blog = blogName;
    entry.authMethod = method;
    QXmlStreamReader xml(QByteArray::fromStdString(request.body));
    bool rootOk = false;
    bool inControl = false;
    // Reads the posted entry in one pass, in whatever order its elements come. Elements it does
    // not know are passed over, and a parse error ends the loop and is dealt with after it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            if (xml.isEndElement() && xml.name() == QLatin1String("control"))
                inControl = false;
            continue;
        }
        const bool atom = xml.namespaceUri() == AtomNs;
        if (!rootOk) {
            // The first element has to be an Atom entry; any other root ends the loop with rootOk
            // false, which leads to the 400 below.
            rootOk = atom && xml.name() == QLatin1String("entry");
            if (!rootOk)
                break;
            continue;
        }
        if (atom && xml.name() == QLatin1String("title")) {
            entry.title = xml.readElementText();
        } else if (atom && xml.name() == QLatin1String("name")) {
            entry.author = xml.readElementText();
        } else if (atom && xml.name() == QLatin1String("content")) {
            // The type attribute is read before the text, because readElementText moves the reader
            // on to the end tag. That call also raises an error on child elements, so markup has
            // to arrive escaped as text.
            entry.contentType = xml.attributes().value(QLatin1String("type")).toString();
            entry.content = xml.readElementText();
        } else if (atom && xml.name() == QLatin1String("category")) {
            entry.categories << xml.attributes().value(QLatin1String("term")).toString();
        } else if (xml.namespaceUri() == AppNs && xml.name() == QLatin1String("control")) {
            inControl = true;
        } else if (inControl && xml.namespaceUri() == AppNs && xml.name() == QLatin1String("draft")) {
            entry.draft = xml.readElementText();
        }
    }
    // Nothing is stored and no id is used up before this check, so a refused post leaves the
    // double unchanged. A title of blanks alone is refused too.
    if (xml.hasError() || !rootOk || entry.title.trimmed().isEmpty()) {
        plain(response, 400, "400 Bad Request");
        return;
    }
    entry.id = QString::number(m_nextId++);
    entry.url = m_flavor == Flavor::Hatena
        ? QStringLiteral("https://%1/entry/2026/01/05/%2").arg(blogName, entry.id)
        : QStringLiteral("http://blog.livedoor.jp/%1/archives/%2.html").arg(blogName, entry.id);
    // The clock is read once, so both dates are identical and the new entry sorts by its time of
    // arrival.
    entry.published = QDateTime::currentDateTimeUtc();
    entry.edited = entry.published;
    m_entries.append(entry);
    response.status = 201;
    // The same address stands in the entry's edit link, so a client can fetch the entry again from
    // either.
    response.set_header("Location", memberUri(entry).toStdString());
    // With the alternate link left out, the client does not learn the page's URL from this reply
    // and has to read the member address to get it.
    response.set_content(entryXml(entry, !m_omitAlternate).toStdString(), "application/atom+xml;type=entry");
}

} // namespace Doubles
