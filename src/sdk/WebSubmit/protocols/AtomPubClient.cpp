#include "sdk/WebSubmit/protocols/AtomPubClient.h"

#include "sdk/WebSubmit/http/RateLimit.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace Harbek::WebSubmit {

namespace {

const QString AtomNs = QStringLiteral("http://www.w3.org/2005/Atom");
const QString AppNs = QStringLiteral("http://www.w3.org/2007/app");

// XML 1.0 has no place for most control characters; a body pasted from elsewhere can
// carry them.
QString xmlText(const QString &text)
{
    QString out = text;
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows.
    // The others are dropped, not replaced, so "a", 0x0B, "b" becomes "ab".
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
    });
    return out;
}

} // namespace

// m_http is declared after m_apiKey and so is initialised after it. It has to read the member,
// since the apiKey parameter has been moved from by then.
AtomPubClient::AtomPubClient(const QString &serviceName, QString user, QString apiKey, Auth auth)
    : m_user(std::move(user))
    , m_apiKey(std::move(apiKey))
    , m_auth(auth)
    , m_http(serviceName, { m_apiKey })
{ }

QByteArray AtomPubClient::writeEntry(const AtomEntry &entry)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(false);
    xml.writeStartDocument();
    // Written before the first element, both declarations land on the entry root and cover
    // everything below it.
    xml.writeDefaultNamespace(AtomNs);
    xml.writeNamespace(AppNs, QStringLiteral("app"));
    xml.writeStartElement(AtomNs, QStringLiteral("entry"));
    xml.writeTextElement(AtomNs, QStringLiteral("title"), xmlText(entry.title));
    if (!entry.author.isEmpty()) {
        xml.writeStartElement(AtomNs, QStringLiteral("author"));
        xml.writeTextElement(AtomNs, QStringLiteral("name"), xmlText(entry.author));
        xml.writeEndElement();
    }
    xml.writeStartElement(AtomNs, QStringLiteral("content"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("text/html"));
    // writeCharacters escapes the markup, so the HTML is plain text to the XML parser and need not
    // be well-formed.
    xml.writeCharacters(xmlText(entry.html));
    xml.writeEndElement();
    for (const QString &category : entry.categories) {
        xml.writeEmptyElement(AtomNs, QStringLiteral("category"));
        xml.writeAttribute(QStringLiteral("term"), xmlText(category));
    }
    xml.writeStartElement(AppNs, QStringLiteral("control"));
    xml.writeTextElement(AppNs, QStringLiteral("draft"), entry.draft ? QStringLiteral("yes") : QStringLiteral("no"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// Depth counts open elements: entry is 1, its own link 2, and a link inside source 3, which is
// skipped. The first edit link wins. For the public page the first text/html alternate wins
// wherever it stands; the first alternate of another type waits in alternateAny and is used only
// when no HTML one turned up.
AtomLinks AtomPubClient::readLinks(const QByteArray &body, const QUrl &base)
{
    QXmlStreamReader xml(body);
    AtomLinks links;
    QString alternateAny;
    int depth = 0;
    bool sawEntry = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Stops at the declaration, before an entity it defines could be expanded in the content.
        if (token == QXmlStreamReader::DTD)
            throw std::runtime_error("a DTD in an entry document");
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 1) {
            if (xml.name() != QLatin1String("entry"))
                throw std::runtime_error("not an Atom entry");
            sawEntry = true;
            continue;
        }
        // Only the entry's own links, not those of a nested source or author.
        if (depth != 2 || xml.name() != QLatin1String("link"))
            continue;
        const auto attributes = xml.attributes();
        const QString rel = attributes.value(QLatin1String("rel")).toString().trimmed();
        const QString href = attributes.value(QLatin1String("href")).toString().trimmed();
        const QString type = attributes.value(QLatin1String("type")).toString().trimmed().toLower();
        if (href.isEmpty())
            continue;
        const QString resolved = base.resolved(QUrl(href)).toString();
        if (rel == QLatin1String("edit") && links.edit.isEmpty()) {
            links.edit = resolved;
        } else if (rel.isEmpty() || rel == QLatin1String("alternate")) {
            if (type.startsWith(QLatin1String("text/html")) && links.alternate.isEmpty())
                links.alternate = resolved;
            else if (alternateAny.isEmpty())
                alternateAny = resolved;
        }
    }
    // A parse error also ends the loop, so a body cut short after a complete link is rejected here
    // and the links found so far are not returned.
    if (xml.hasError() || !sawEntry)
        throw std::runtime_error(xml.hasError() ? xml.errorString().toStdString() : "no entry element");
    if (links.alternate.isEmpty())
        links.alternate = alternateAny;
    return links;
}

namespace {

QDateTime atomDate(const QString &text)
{
    // Text that does not parse becomes a null date, which readFeed treats as absent. Valid times
    // are turned to UTC: 09:00+09:00 becomes 00:00.
    const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

// The link of `rel` an entry or feed keeps: an entry's page is its text/html alternate
// first; a link without rel is an alternate (RFC 4287).
void takeLink(
    const QXmlStreamAttributes &attributes, const QUrl &base, AtomLinks &links, QString &alternateAny, QString *next)
{
    const QString rel = attributes.value(QLatin1String("rel")).toString().trimmed();
    const QString href = attributes.value(QLatin1String("href")).toString().trimmed();
    const QString type = attributes.value(QLatin1String("type")).toString().trimmed().toLower();
    if (href.isEmpty())
        return;
    const QString resolved = base.resolved(QUrl(href)).toString();
    // next is null for an entry's links, where a rel of "next" then matches no branch and is
    // dropped. For the feed the first one wins.
    if (next && rel == QLatin1String("next")) {
        if (next->isEmpty())
            *next = resolved;
    } else if (rel == QLatin1String("edit")) {
        if (links.edit.isEmpty())
            links.edit = resolved;
    } else if (rel.isEmpty() || rel == QLatin1String("alternate")) {
        if (type.startsWith(QLatin1String("text/html")) && links.alternate.isEmpty())
            links.alternate = resolved;
        else if (alternateAny.isEmpty())
            alternateAny = resolved;
    }
}

} // namespace

// Builds one entry at a time: feed is depth 1, entry 2, the entry's own fields 3, and draft 4
// because it sits inside control. entry, alternateAny and updated are scratch state, reset at each
// entry's start tag; the finished entry is appended at its end tag.
AtomFeedPage AtomPubClient::readFeed(const QByteArray &body, const QUrl &base)
{
    QXmlStreamReader xml(body);
    AtomFeedPage page;
    AtomFeedEntry entry;
    QString alternateAny;
    QDateTime updated;
    int depth = 0;
    bool sawFeed = false;
    AtomLinks feedLinks;
    QString feedAlternate;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            throw std::runtime_error("a DTD in a feed document");
        if (token == QXmlStreamReader::EndElement) {
            // depth still counts the element being closed, so 2 is the entry's own level. The
            // fallbacks wait until here because the child elements may come in any order: edited
            // takes updated, then published, and stays invalid when neither is there.
            if (depth == 2 && xml.name() == QLatin1String("entry")) {
                if (entry.links.alternate.isEmpty())
                    entry.links.alternate = alternateAny;
                if (!entry.edited.isValid())
                    entry.edited = updated.isValid() ? updated : entry.published;
                page.entries.append(entry);
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = xml.name();
        if (depth == 1) {
            if (name != QLatin1String("feed"))
                throw std::runtime_error("not an Atom feed");
            sawFeed = true;
        } else if (depth == 2) {
            if (name == QLatin1String("entry")) {
                entry = AtomFeedEntry();
                alternateAny.clear();
                updated = QDateTime();
            } else if (name == QLatin1String("link")) {
                // feedLinks and feedAlternate only serve as arguments for takeLink; of the feed's
                // own links just page.next is kept.
                takeLink(xml.attributes(), base, feedLinks, feedAlternate, &page.next);
            }
        } else if (depth == 3) {
            // Only the entry's own elements, not those of a nested source or author.
            if (name == QLatin1String("title")) {
                // readElementText reads through the closing tag, so the loop never sees that
                // EndElement and the count is lowered by hand, here from 3 to 2. Without this the
                // rest of the entry would be counted one level too deep. Text of child elements is
                // included, their tags are not.
                entry.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            } else if (name == QLatin1String("content")) {
                entry.content = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            } else if (name == QLatin1String("published")) {
                // Without IncludeChildElements, an element inside the date is a parse error, which
                // makes the whole feed fail after the loop.
                entry.published = atomDate(xml.readElementText());
                --depth;
            } else if (name == QLatin1String("updated")) {
                updated = atomDate(xml.readElementText());
                --depth;
            } else if (name == QLatin1String("edited")) {
                entry.edited = atomDate(xml.readElementText());
                --depth;
            } else if (name == QLatin1String("link")) {
                takeLink(xml.attributes(), base, entry.links, alternateAny, nullptr);
            }
        } else if (depth == 4 && name == QLatin1String("draft")) {
            // Any text other than "yes", in whatever case, means not a draft, as does a missing
            // element.
            entry.draft = xml.readElementText().trimmed().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
            --depth;
        }
    }
    if (xml.hasError() || !sawFeed)
        throw std::runtime_error(xml.hasError() ? xml.errorString().toStdString() : "no feed element");
    return page;
}

QByteArray AtomPubClient::wsseToken(
    const QString &user, const QString &apiKey, const QByteArray &nonce, const QDateTime &created)
{
    const QByteArray time = created.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1();
    // The digest takes the raw nonce bytes, while the header carries them in Base64. The time must
    // be the same string in both, since the service repeats the hash from the header's values and
    // its own copy of the key.
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray(nonce + time + apiKey.toUtf8()), QCryptographicHash::Sha1);
    return "UsernameToken Username=\"" + user.toUtf8() + "\", PasswordDigest=\"" + digest.toBase64() + "\", Nonce=\""
        + nonce.toBase64() + "\", Created=\"" + time + '"';
}

HttpHeaders AtomPubClient::authHeaders() const
{
    if (m_auth == Auth::Basic)
        return { { QByteArrayLiteral("Authorization"),
            "Basic " + QByteArray(m_user.toUtf8() + ':' + m_apiKey.toUtf8()).toBase64() } };
    // The 20 bytes are filled as five 32-bit words. The size has to stay a multiple of 4, or the
    // last bytes would keep whatever the uninitialised buffer held.
    QByteArray nonce(20, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonce.size() / 4);
    // Nonce and time are new on each call, so a set of WSSE headers belongs to one request.
    return { { QByteArrayLiteral("Authorization"), QByteArrayLiteral("WSSE profile=\"UsernameToken\"") },
        { QByteArrayLiteral("X-WSSE"), wsseToken(m_user, m_apiKey, nonce, QDateTime::currentDateTimeUtc()) } };
}

HttpRequest AtomPubClient::atomRequest(const QUrl &url) const
{
    HttpRequest request;
    request.url = url;
    request.headers = authHeaders();
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/atom+xml") });
    return request;
}

void AtomPubClient::checkStatus(const QString &action, const HttpResponse &response) const
{
    const std::optional<std::chrono::seconds> retryAfter = RateLimit::of(response);
    // A wait found by RateLimit::of makes the answer a refusal whatever its status: a 503 with
    // such a wait goes to refuse, not to statusError.
    if (ServiceHttp::isRefusal(response.status) || retryAfter)
        m_http.refuse(
            action, QStringLiteral("HTTP %1").arg(response.status), m_http.excerptOf(response.body), retryAfter);
    if (!ServiceHttp::isSuccess(response.status))
        m_http.statusError(action, response);
}

AtomLinks AtomPubClient::linksOf(const QString &action, const HttpResponse &response) const
{
    checkStatus(action, response);
    try {
        return readLinks(response.body, response.url);
    } catch (const std::runtime_error &e) {
        m_http.malformed(action, response, QString::fromUtf8(e.what()));
    }
}

AtomPubClient::Created AtomPubClient::create(const QUrl &collection, const AtomEntry &entry) const
{
    HttpRequest request = atomRequest(collection);
    request.method = QByteArrayLiteral("POST");
    request.contentType = QByteArrayLiteral("application/atom+xml;type=entry;charset=utf-8");
    request.body = writeEntry(entry);
    request.creates = true;
    const QString action = QStringLiteral("发布文章");
    const HttpResponse response = m_http.send(action, request);
    checkStatus(action, response);
    Created created;
    created.status = response.status;
    try {
        created.links = readLinks(response.body, response.url);
    } catch (const std::runtime_error &e) {
        // Only 201 Created says the entry exists; another success with a body that is no
        // entry is no AtomPub answer at all (a portal page, a proxy).
        if (response.status != 201)
            m_http.malformed(action, response, QString::fromUtf8(e.what()));
        created.unreadable = m_http.redact(QString::fromUtf8(e.what()));
    }
    const QByteArray location = response.header(QByteArrayLiteral("Location")).trimmed();
    if (!location.isEmpty())
        created.location = response.url.resolved(QUrl::fromEncoded(location)).toString();
    return created;
}

void AtomPubClient::readCollection(const QUrl &collection) const
{
    const HttpRequest request = atomRequest(collection);
    const QString action = QStringLiteral("读取文章列表");
    // The response is dropped after the status check, so a success passes with any body, even one
    // that is no feed.
    checkStatus(action, m_http.send(action, request));
}

AtomLinks AtomPubClient::fetch(const QUrl &member) const
{
    const HttpRequest request = atomRequest(member);
    const QString action = QStringLiteral("读取文章地址");
    return linksOf(action, m_http.send(action, request));
}

// Fetches a single page. A caller walks the collection by passing the returned next back in until
// it is empty; readFeed has already resolved it against the response's URL.
AtomFeedPage AtomPubClient::listPage(const QUrl &page) const
{
    const HttpRequest request = atomRequest(page);
    const QString action = QStringLiteral("查询已发文章");
    const HttpResponse response = m_http.send(action, request);
    checkStatus(action, response);
    try {
        return readFeed(response.body, response.url);
    } catch (const std::runtime_error &e) {
        m_http.malformed(action, response, QString::fromUtf8(e.what()));
    }
}

} // namespace Harbek::WebSubmit
