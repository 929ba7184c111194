#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"

#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace Harbek::WebSubmit {

const QString WebSubmit_ghost::Key = QStringLiteral("ghost");
const QString WebSubmit_ghost::DisplayName = QStringLiteral("Ghost");

namespace {

// The parts of a JWT use the URL-safe alphabet without padding: `+` and `/` become `-` and `_`,
// and trailing `=` signs are dropped. Plain Base64 would make the token invalid.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// {"errors": [{"message": "…", "context": "…", "type": "UnauthorizedError"}]}
QString errorText(const QJsonObject &body)
{
    // at(0) on a missing or empty array yields an undefined value, which turns into an empty
    // object; the result is then an empty string and needs no separate test.
    const QJsonObject first = body.value(QLatin1String("errors")).toArray().at(0).toObject();
    const QString message = first.value(QLatin1String("message")).toString();
    const QString context = first.value(QLatin1String("context")).toString();
    // The context is appended only when it adds something: message "A" with context "B" gives "A
    // B", while "A" with "A" gives "A".
    if (context.isEmpty() || context == message)
        return message;
    return message.isEmpty() ? context : QStringLiteral("%1 %2").arg(message, context);
}

// The two halves of the password: the id names the key inside the token, and the secret holds
// decoded bytes, ready for signing.
struct AdminKey
{
    QString id;
    QByteArray secret;
};

std::optional<AdminKey> parseKey(const QString &text)
{
    // The secret must consist of whole pairs of hex digits. "abc:0aff" gives the id "abc" and the
    // two bytes 0x0a and 0xff, while "abc:0af" does not match and yields no key.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9]+):((?:[0-9A-Fa-f]{2})+)$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return AdminKey { m.captured(1), QByteArray::fromHex(m.captured(2).toLatin1()) };
}

// The admin address the login name gives: a host, or a URL for Ghost under a path.
std::optional<QUrl> adminBase(const QString &loginName)
{
    const QString name = loginName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // A name without a scheme gets https; one that carries a scheme keeps it. Strict parsing
    // rejects malformed input here instead of repairing it.
    QUrl url(name.contains(QLatin1String("://")) ? name : QStringLiteral("https://") + name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString path = url.path();
    // The callers append /ghost/api/admin/… themselves, so a copied admin path must lose its own
    // ending or it would appear twice: "/blog/ghost/" is cut at its last "/ghost" and leaves
    // "/blog".
    if (path.endsWith(QLatin1String("/ghost")) || path.endsWith(QLatin1String("/ghost/")))
        path.truncate(path.lastIndexOf(QLatin1String("/ghost")));
    // Handles paths without the admin ending too, so "/blog/" also becomes "/blog".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    // Leftovers of an address copied from the browser must not end up in the API address.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The admin address: `[ghost] base_url` of sites.ini, else the one the login name gives;
// none when the login name gives none.
std::optional<QUrl> siteBase(const WebUserParam &user)
{
    const SiteConfig config = SiteConfig::load();
    // A configured address wins outright: the login name is then not parsed, and may be a mere
    // label.
    if (!config.value(WebSubmit_ghost::Key, QStringLiteral("base_url")).isEmpty())
        return config.baseUrl(WebSubmit_ghost::Key, QUrl());
    const std::optional<QUrl> fromLogin = adminBase(user.UserName);
    if (!fromLogin)
        return std::nullopt;
    return config.baseUrl(WebSubmit_ghost::Key, *fromLogin); // checks the address like any other
}

// GET /ghost/api/admin/posts/?limit=1: the cheapest read the Admin API gives an
// integration. A refusal is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("Ghost：密码一栏应填写 Admin API key，格式为 id:secret"));
    const SiteConfig config = SiteConfig::load();
    QUrl base;
    if (config.value(WebSubmit_ghost::Key, QStringLiteral("base_url")).isEmpty()) {
        const std::optional<QUrl> fromLogin = adminBase(user.UserName);
        if (!fromLogin)
            return AccountHealth::of(
                AccountHealth::Kind::Error, QStringLiteral("Ghost：登录名应为后台域名，例如 example.ghost.io"));
        base = config.baseUrl(WebSubmit_ghost::Key, *fromLogin);
    } else {
        base = config.baseUrl(WebSubmit_ghost::Key, QUrl());
    }
    const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
    const JsonApi api(
        ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, QString::fromLatin1(key->secret.toHex()), token }),
        errorText);
    HttpRequest request;
    request.url = ServiceHttp::endpoint(base, QStringLiteral("/ghost/api/admin/posts/"));
    request.url.setQuery(QStringLiteral("limit=1&fields=id"));
    request.headers = { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
        { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } };
    api.send(QStringLiteral("检查账号"), request);
    return AccountHealth::ok();
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        return PostOutcome::failed(QStringLiteral(
            "Ghost：密码一栏应填写 Admin API key，格式为 id:secret（设置 → Integrations → 自定义集成）"));
    const std::optional<QUrl> base = siteBase(user);
    if (!base)
        return PostOutcome::failed(QStringLiteral("Ghost：登录名应为后台域名，例如 example.ghost.io"));

    QUrl endpoint = ServiceHttp::endpoint(*base, QStringLiteral("/ghost/api/admin/posts/"));
    // In the body this is ignored and the post comes out empty: it must be in the query.
    endpoint.setQuery(QStringLiteral("source=html"));

    const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
    QJsonArray tags;
    for (const QString &tag : RoutineSupport::splitTags(data.DataTags))
        tags.append(tag);
    QJsonObject post { { QStringLiteral("title"), data.DataTile },
        { QStringLiteral("html"), WebSubmit_ghost::htmlCard(data.DataContent) },
        { QStringLiteral("status"), QStringLiteral("published") } };
    if (!tags.isEmpty())
        post.insert(QStringLiteral("tags"), tags);

    const JsonApi api(
        ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, QString::fromLatin1(key->secret.toHex()), token }),
        errorText);
    const QString action = QStringLiteral("发布文章");
    HttpRequest request = JsonApi::postJson(endpoint, { { QStringLiteral("posts"), QJsonArray { post } } },
        { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
            { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } });
    request.creates = true;
    const JsonApi::Reply reply = api.send(action, request);
    const QJsonObject created = reply.body.value(QLatin1String("posts")).toArray().at(0).toObject();
    const QString url = created.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    if (created.value(QLatin1String("id")).toString().isEmpty())
        api.http().malformed(action, reply.response, QStringLiteral("回应里既没有 posts[0].id 也没有 posts[0].url"));
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_ghost::DisplayName, user.UserName, QStringLiteral("posts[0].url"));
}

// The site's published posts made since the window opened, newest first: the Admin API's
// browse with an NQL filter on published_at, read page by page. The body comes back as the
// HTML Ghost renders (formats=html): the one HTML card post() sent, as written.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        throw PostError(QStringLiteral("Ghost：密码一栏不是 Admin API key（id:secret），无法查询已发文章"));
    const std::optional<QUrl> base = siteBase(user);
    if (!base)
        throw PostError(QStringLiteral("Ghost：登录名不是后台域名，无法查询已发文章"));
    const QString secretHex = QString::fromLatin1(key->secret.toHex());
    QString filter = QStringLiteral("status:published");
    if (const QDateTime start = FindPages::windowStart(query); start.isValid())
        filter += QStringLiteral("+published_at:>='%1'").arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return FindPages::search(WebSubmit_ghost::DisplayName, query, FindSupport::Form::Html, true, [&](int page) {
        // A token of its own for each page: a slow listing must not outlive one.
        const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
        const JsonApi api(ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, secretHex, token }), errorText);
        QUrl url = ServiceHttp::endpoint(*base, QStringLiteral("/ghost/api/admin/posts/"));
        // The filter's `+` (and) must reach Ghost as it is, not as a space: it goes encoded.
        // (Put together without arg(): the encoded text is full of %XX.)
        url.setQuery(QStringLiteral("filter=") + QString::fromLatin1(QUrl::toPercentEncoding(filter))
                + QStringLiteral("&order=published_at%20desc&formats=html&limit=")
                + QString::number(WebSubmit_ghost::FindPageSize) + QStringLiteral("&page=") + QString::number(page),
            QUrl::StrictMode);
        const JsonApi::Reply reply = api.send(QStringLiteral("查询已发文章"),
            JsonApi::get(url,
                { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
                    { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } }));
        const QJsonValue posts = reply.body.value(QLatin1String("posts"));
        if (!posts.isArray())
            api.http().malformed(QStringLiteral("查询已发文章"), reply.response, QStringLiteral("没有 posts 列表"));
        ListedPage listed;
        for (const QJsonValue &value : posts.toArray()) {
            const QJsonObject post = value.toObject();
            listed.posts.append({ post.value(QLatin1String("title")).toString(),
                post.value(QLatin1String("html")).toString(), post.value(QLatin1String("url")).toString().trimmed(),
                FindPages::isoTime(post.value(QLatin1String("published_at")).toString()) });
        }
        const QJsonObject pagination
            = reply.body.value(QLatin1String("meta")).toObject().value(QLatin1String("pagination")).toObject();
        listed.more = pagination.value(QLatin1String("next")).isDouble();
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_ghost::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code() == QLatin1String("HTTP 403"))
        return AccountHealth::Kind::NoPermission;
    return std::nullopt;
}

// Builds a JWT of three parts joined by dots: header, payload and signature. The clock value is a
// parameter, so the same inputs give the same token.
QString WebSubmit_ghost::adminToken(const QString &keyId, const QByteArray &secret, qint64 now)
{
    // `kid` tells Ghost which integration key to verify the signature with; the secret itself is
    // never put into the token.
    const QJsonObject header { { QStringLiteral("alg"), QStringLiteral("HS256") },
        { QStringLiteral("typ"), QStringLiteral("JWT") }, { QStringLiteral("kid"), keyId } };
    // Both times are Unix seconds: with `now` at 1000 the token is issued at 1000 and expires at
    // 1300.
    const QJsonObject payload { { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + TokenLifetime },
        { QStringLiteral("aud"), QStringLiteral("/admin/") } };
    // The signature covers these exact encoded bytes, so the text is built once and reused below;
    // serialising the JSON again could yield different bytes.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // The message comes first and the key second. The key must be the decoded bytes: signing with
    // the hex text would give a signature Ghost rejects.
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Whether `name` follows at `at` and ends there as a tag name does (before a space, '/'
// or '>', or at the end of the text), letter case aside.
bool nameAt(QStringView html, qsizetype at, QLatin1StringView name)
{
    if (at + name.size() > html.size() || html.sliced(at, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = at + name.size();
    return after == html.size() || isHtmlSpace(html[after]) || html[after] == u'/' || html[after] == u'>';
}

// One past the '>' that ends a tag whose name ended just before `at`, read as the HTML
// tokenizer reads attributes (a quote opens a value only where a value starts); -1 when
// the text ends inside the tag.
qsizetype tagEnd(QStringView html, qsizetype at)
{
    enum class State { BetweenAttributes, Name, AfterName, BeforeValue, DoubleQuoted, SingleQuoted, Unquoted };
    State state = State::BetweenAttributes;
    for (qsizetype i = at; i < html.size(); ++i) {
        const QChar c = html[i];
        switch (state) {
        case State::BetweenAttributes:
            if (c == u'>')
                return i + 1;
            if (!isHtmlSpace(c) && c != u'/')
                state = State::Name;
            break;
        case State::Name:
        case State::AfterName:
            if (c == u'>')
                return i + 1;
            if (c == u'=')
                state = State::BeforeValue;
            else if (c == u'/')
                state = State::BetweenAttributes;
            else if (isHtmlSpace(c))
                state = State::AfterName;
            else
                state = State::Name;
            break;
        case State::BeforeValue:
            if (c == u'>')
                return i + 1;
            if (c == u'"')
                state = State::DoubleQuoted;
            else if (c == u'\'')
                state = State::SingleQuoted;
            else if (!isHtmlSpace(c))
                state = State::Unquoted;
            break;
        case State::DoubleQuoted:
            if (c == u'"')
                state = State::BetweenAttributes;
            break;
        case State::SingleQuoted:
            if (c == u'\'')
                state = State::BetweenAttributes;
            break;
        case State::Unquoted:
            if (c == u'>')
                return i + 1;
            if (isHtmlSpace(c))
                state = State::BetweenAttributes;
            break;
        }
    }
    return -1;
}

// The next place of a needle at or after a position, for a scan whose positions only grow:
// each stretch of the text is searched once, so a body of many comments costs one pass.
class NextOf final
{
public:
    NextOf(QStringView html, QStringView needle)
        : m_html(html)
        , m_needle(needle)
    { }
    qsizetype from(qsizetype at)
    {
        if (m_found == NotSearched || (m_found >= 0 && m_found < at))
            m_found = m_html.indexOf(m_needle, at);
        return m_found; // -1 stays: none after `at` means none after any later position
    }

private:
    static constexpr qsizetype NotSearched = -2;
    QStringView m_html;
    QStringView m_needle;
    qsizetype m_found = NotSearched;
};

// One past the end of the comment that opens at `lt` ("<!--"): the first "-->" (also
// "<!-->" and "<!--->") or "--!>"; -1 when the text ends inside it. `dataEnd` is where its
// text ends.
qsizetype commentEnd(qsizetype lt, NextOf &dashes, NextOf &bangs, qsizetype *dataEnd)
{
    const qsizetype dash = dashes.from(lt + 2);
    const qsizetype bang = bangs.from(lt + 4);
    if (dash < 0 && bang < 0)
        return -1;
    const bool byBang = bang >= 0 && (dash < 0 || bang < dash);
    const qsizetype closer = byBang ? bang : dash;
    *dataEnd = std::max(closer, lt + 4);
    return closer + (byBang ? 4 : 3);
}

// Where the text of a <script> that starts at `at` ends (the '<' of the end tag that closes
// it), by the script data states: "<!--" escapes it, and within that "<script" escapes it
// a second time, where "</script>" only goes one level back. -1 when the text ends first;
// `open` is then told how many "</script>" it takes to close the element.
qsizetype scriptEnd(QStringView html, qsizetype at, NextOf &dashes, int *open)
{
    enum class State { Data, Escaped, DoubleEscaped };
    State state = State::Data;
    qsizetype i = at;
    for (;;) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype dash = state == State::Data ? -1 : dashes.from(i);
        if (dash >= 0 && (lt < 0 || dash < lt)) {
            state = State::Data;
            i = dash + 3;
            continue;
        }
        if (lt < 0) {
            *open = state == State::DoubleEscaped ? 2 : 1;
            return -1;
        }
        if (lt + 1 < html.size() && html[lt + 1] == u'/' && nameAt(html, lt + 2, QLatin1StringView("script"))) {
            if (state != State::DoubleEscaped)
                return lt;
            state = State::Escaped;
            i = lt + 8;
            continue;
        }
        if (state == State::Data && html.sliced(lt).startsWith(u"<!--")) {
            state = State::Escaped;
            i = lt + 2; // the "--" may also begin its "-->"
            continue;
        }
        if (state == State::Escaped && nameAt(html, lt + 1, QLatin1StringView("script")))
            state = State::DoubleEscaped;
        i = lt + 1;
    }
}

// Elements whose content is text up to their own end tag (plaintext: to the end of all).
// Not <noscript>: that holds text only where scripts run, and Ghost reads the card's HTML
// on its server without running any, where a comment inside one is a comment; an open one
// is closed for both readings (a comment in it first).
const char *const RawTextElements[] = { "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes" };

// A comment Ghost would take for a card marker of its own (kg-card-begin: …, kg-card-end: …).
bool isCardMarker(QStringView commentText)
{
    return commentText.trimmed().startsWith(u"kg-card-", Qt::CaseInsensitive);
}

// `html` as the content of one HTML card: read the way an HTML parser reads it, nothing in
// it can reach past the card's end marker or end the card early. A comment left open is
// closed, as a "<!…>", "<?…>" or "</…>" left open is; a comment that reads as a card
// marker is left out (comments are not shown, so neither changes what a reader sees); a
// tag cut off at the end is left out, as a parser drops it; the raw text of a script,
// style, textarea and the like left open gets its end tag, as an open <noscript> does; a
// trailing "</" is written as text, and a <plaintext>, which nothing ends, as text too.
// Comments, tags and raw text are found where the parser finds them: not inside a tag's
// attributes or a script.
QString cardContent(QStringView html)
{
    QString out;
    out.reserve(html.size() + 16);
    qsizetype copied = 0;
    const auto cut = [&](qsizetype from, qsizetype to) {
        out += html.sliced(copied, from - copied);
        copied = to;
    };
    QString closer;
    int openNoscripts = 0;
    NextOf commentDashes(html, u"-->");
    NextOf commentBangs(html, u"--!>");
    NextOf scriptDashes(html, u"-->");
    qsizetype i = 0;
    const qsizetype size = html.size();
    while (i < size) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= size)
            break;
        const QChar next = html[lt + 1];
        if (html.sliced(lt).startsWith(u"<!--")) {
            qsizetype dataEnd = 0;
            const qsizetype end = commentEnd(lt, commentDashes, commentBangs, &dataEnd);
            const QStringView text = html.sliced(lt + 4, (end < 0 ? size : dataEnd) - (lt + 4));
            if (isCardMarker(text))
                cut(lt, end < 0 ? size : end);
            else if (end < 0)
                closer = QStringLiteral("-->");
            i = end < 0 ? size : end;
            continue;
        }
        const bool endTag = next == u'/';
        if (next == u'!' || next == u'?' || (endTag && lt + 2 < size && !isAsciiAlpha(html[lt + 2]))) {
            // A bogus comment (a doctype too) runs to the next '>'; after "<?" the '?' is
            // its text's first character.
            const qsizetype gt = html.indexOf(u'>', lt + 2);
            const qsizetype textStart = lt + (next == u'?' ? 1 : 2);
            if (isCardMarker(html.sliced(textStart, (gt < 0 ? size : gt) - textStart)))
                cut(lt, gt < 0 ? size : gt + 1);
            else if (gt < 0)
                closer = QStringLiteral(">");
            i = gt < 0 ? size : gt + 1;
            continue;
        }
        if (endTag && lt + 2 >= size) {
            cut(lt, lt + 1);
            out += QLatin1String("&lt;"); // "</" at the end is text: it stays text
            i = size;
            continue;
        }
        const qsizetype nameStart = lt + (endTag ? 2 : 1);
        if (!isAsciiAlpha(html[nameStart])) {
            i = lt + 1; // a '<' that opens nothing is text
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && !isHtmlSpace(html[nameEnd]) && html[nameEnd] != u'/' && html[nameEnd] != u'>')
            ++nameEnd;
        const qsizetype end = tagEnd(html, nameEnd);
        if (end < 0) {
            cut(lt, size); // a parser drops a tag the text ends in
            break;
        }
        i = end;
        const QStringView name = html.sliced(nameStart, nameEnd - nameStart);
        if (name.compare(QLatin1StringView("noscript"), Qt::CaseInsensitive) == 0)
            openNoscripts = std::max(0, openNoscripts + (endTag ? -1 : 1));
        if (endTag)
            continue;
        if (name.compare(QLatin1StringView("plaintext"), Qt::CaseInsensitive) == 0) {
            cut(lt, lt + 1);
            out += QLatin1String("&lt;");
            continue;
        }
        if (name.compare(QLatin1StringView("script"), Qt::CaseInsensitive) == 0) {
            int open = 0;
            const qsizetype close = scriptEnd(html, end, scriptDashes, &open);
            if (close < 0) {
                closer = QStringLiteral("</script>").repeated(open);
                break;
            }
            const qsizetype closeEnd = tagEnd(html, close + 8);
            if (closeEnd < 0) {
                cut(close, size);
                closer = QStringLiteral("</script>");
                break;
            }
            i = closeEnd;
            continue;
        }
        for (const char *raw : RawTextElements) {
            const QLatin1StringView rawName(raw);
            if (name.compare(rawName, Qt::CaseInsensitive) != 0)
                continue;
            qsizetype close = end;
            while ((close = html.indexOf(u"</", close)) >= 0 && !nameAt(html, close + 2, rawName))
                close += 2;
            const qsizetype closeEnd = close < 0 ? -1 : tagEnd(html, close + 2 + rawName.size());
            if (close >= 0 && closeEnd < 0)
                cut(close, size);
            if (closeEnd < 0) {
                closer = QStringLiteral("</") + rawName + QLatin1Char('>');
                i = size;
            } else {
                i = closeEnd;
            }
            break;
        }
    }
    out += html.sliced(copied);
    return out + closer + QStringLiteral("</noscript>").repeated(openNoscripts);
}

} // namespace

QString WebSubmit_ghost::htmlCard(const QString &html)
{
    return QStringLiteral("<!--kg-card-begin: html-->") + cardContent(html)
        + QStringLiteral("<!--kg-card-end: html-->");
}

WebSubmit_ghost::WebSubmit_ghost()
    : RoutineService(Key, { QStringLiteral("ghost.io") })
{ }

PostOutcome WebSubmit_ghost::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_ghost::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_ghost::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_ghost::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

QStringList WebSubmit_ghost::accountHosts(const WebUserParam &account) const
{
    return hostsNamedIn(account.UserName);
}

} // namespace Harbek::WebSubmit
