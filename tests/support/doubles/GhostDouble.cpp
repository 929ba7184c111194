/*
 * Answers Ghost Admin API requests for tests out of memory, storing what a client posts and
 * listing it back. Requests enter at handle(), which checks the path, then the token through
 * checkToken(), and after that hands a GET to browse() or stores a POST itself. Both work on
 * m_posts, which is only appended to, so a post's position gives the same id in either answer. A
 * test registers a key with addKey() before the client's first request and reads the outcome
 * through posts() and lastRefusal(), which lock m_mutex and return copies.
 */
#include "support/doubles/GhostDouble.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace Doubles {

namespace {

// An empty context goes out as JSON null rather than being left out, so each error carries the
// same three keys.
void fail(httplib::Response &response, int status, const QString &type, const QString &message,
    const QString &context = QString())
{
    QJsonObject error { { QStringLiteral("message"), message }, { QStringLiteral("type"), type } };
    error.insert(QStringLiteral("context"), context.isEmpty() ? QJsonValue() : QJsonValue(context));
    ApiDouble::json(response, status, { { QStringLiteral("errors"), QJsonArray { error } } });
}

// Decoding is strict: a character outside the base64url alphabet fails the whole part instead of
// being skipped. JSON that is not an object gives nullopt as well, so checkToken() has one reason
// for both.
std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    const auto decoded
        = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    return doc.isObject() ? std::optional(doc.object()) : std::nullopt;
}

} // namespace

GhostDouble::GhostDouble(QString siteHost)
    : m_host(std::move(siteHost))
{ }

// The stop belongs here and not in a base destructor: by then the members and the handle()
// override are gone, and a request still being served would need them.
GhostDouble::~GhostDouble()
{
    stop();
}

// The bytes serve as the HMAC key just as given, so a caller holding the hex text must decode it
// first. Adding an id again replaces its secret.
void GhostDouble::addKey(const QString &id, const QByteArray &secret)
{
    std::lock_guard lock(m_mutex);
    m_keys.insert(id, secret);
}

QList<GhostDouble::Post> GhostDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

QString GhostDouble::lastRefusal() const
{
    std::lock_guard lock(m_mutex);
    return m_lastRefusal;
}

// The checks run from form to key to signature to claims, and the first that fails names the
// reason. A test that wants a late reason, such as an expired token, must therefore send one that
// is right in everything before it.
QString GhostDouble::checkToken(const QString &token) const
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return QStringLiteral("jwt malformed");
    const std::optional<QJsonObject> header = decodePart(parts[0]);
    const std::optional<QJsonObject> payload = decodePart(parts[1]);
    if (!header || !payload)
        return QStringLiteral("jwt malformed");
    if (header->value(QLatin1String("alg")).toString() != QLatin1String("HS256"))
        return QStringLiteral("invalid algorithm");
    const QString kid = header->value(QLatin1String("kid")).toString();
    if (!m_keys.contains(kid))
        return QStringLiteral("Unknown Admin API Key");
    // The signature covers the encoded text of the first two parts, not the JSON inside, so
    // nothing is serialised again. The comparison is textual and unpadded: a signature sent with a
    // trailing `=` is refused.
    const QByteArray expected
        = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_keys.value(kid), QCryptographicHash::Sha256)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (expected != parts[2])
        return QStringLiteral("invalid signature");
    if (payload->value(QLatin1String("aud")).toString() != QLatin1String("/admin/"))
        return QStringLiteral("jwt audience invalid. expected: /admin/");
    const QJsonValue iat = payload->value(QLatin1String("iat"));
    const QJsonValue exp = payload->value(QLatin1String("exp"));
    if (!iat.isDouble() || !exp.isDouble())
        return QStringLiteral("jwt must carry iat and exp");
    // With iat 1000, an exp of 1300 is accepted and 1301 is too long a life. A token whose exp
    // equals the current second still passes, and iat may lie up to 60 seconds ahead to allow for
    // clocks that differ. A time that is not a whole number reads as 0 in toInteger() and so fails
    // one of these tests.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (exp.toInteger() - iat.toInteger() > 300)
        return QStringLiteral("maxAge exceeded");
    if (exp.toInteger() < now)
        return QStringLiteral("jwt expired");
    if (iat.toInteger() > now + 60)
        return QStringLiteral("jwt not active");
    return QString();
}

// The path is judged before the token and the token before the method, so a wrong path gives 404
// even without credentials, and a PUT gives 405 only with a valid token.
void GhostDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    if (path(request) != QLatin1String("/ghost/api/admin/posts/")) {
        fail(response, 404, QStringLiteral("NotFoundError"), QStringLiteral("Resource not found"));
        return;
    }
    const QString token = credential(request, "Ghost");
    if (token.isEmpty()) {
        fail(response, 401, QStringLiteral("UnauthorizedError"),
            QStringLiteral("Authorization header format is \"Authorization: Ghost [token]\""));
        return;
    }
    const QString refusal = checkToken(token);
    if (!refusal.isEmpty()) {
        // Kept until the next refusal: a later valid token does not clear it, and a request
        // without a credential returns before reaching this line.
        m_lastRefusal = refusal;
        fail(response, 401, QStringLiteral("UnauthorizedError"), QStringLiteral("Invalid token: ") + refusal);
        return;
    }
    if (request.method == "GET") {
        browse(request, response);
        return;
    }
    if (request.method != "POST") {
        fail(response, 405, QStringLiteral("MethodNotAllowedError"), QStringLiteral("Method not allowed"));
        return;
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    // A body that is not JSON, a missing `posts`, an empty array and an empty first element all
    // end as an empty object here, and share the one 422 below. Further elements are not read.
    const QJsonObject first = body ? body->value(QLatin1String("posts")).toArray().at(0).toObject() : QJsonObject();
    if (first.isEmpty()) {
        fail(response, 422, QStringLiteral("ValidationError"), QStringLiteral("No root key ('posts') provided."));
        return;
    }
    Post post;
    post.title = first.value(QLatin1String("title")).toString();
    if (post.title.trimmed().isEmpty()) {
        fail(response, 422, QStringLiteral("ValidationError"), QStringLiteral("Validation error, cannot save post."),
            QStringLiteral("Value in [posts.title] cannot be blank."));
        return;
    }
    const QUrlQuery query(QUrl::fromEncoded(QByteArray::fromStdString(request.target)));
    if (query.queryItemValue(QStringLiteral("source")) == QLatin1String("html"))
        post.html = first.value(QLatin1String("html")).toString();
    // The default covers a status that is absent or not a string; other text is stored as sent.
    post.status = first.value(QLatin1String("status")).toString(QStringLiteral("draft"));
    for (const QJsonValue &t : first.value(QLatin1String("tags")).toArray())
        post.tags << (t.isObject() ? t.toObject().value(QLatin1String("name")).toString() : t.toString());
    post.acceptVersion = header(request, "Accept-Version");
    // Other posts keep an invalid moment, which browse() relies on to leave them out of date
    // filters and to send null.
    if (post.status == QLatin1String("published"))
        post.publishedAt = QDateTime::currentDateTimeUtc();
    // Numbered before the append, while the id below is taken after it, so both carry the same
    // number: the first post is post-1 and its id ends in 1, padded with zeros to 14 digits.
    const QString slug = QStringLiteral("post-%1").arg(m_posts.size() + 1);
    post.url = QStringLiteral("https://%1/%2/").arg(m_host, slug);
    m_posts.append(post);
    QJsonArray tags;
    for (const QString &t : std::as_const(post.tags))
        tags.append(QJsonObject { { QStringLiteral("name"), t } });
    json(response, 201,
        { { QStringLiteral("posts"),
            QJsonArray { QJsonObject {
                { QStringLiteral("id"), QStringLiteral("65a0c0ffee%1").arg(m_posts.size(), 14, 10, QLatin1Char('0')) },
                { QStringLiteral("slug"), slug }, { QStringLiteral("title"), post.title },
                { QStringLiteral("status"), post.status }, { QStringLiteral("url"), post.url },
                { QStringLiteral("tags"), tags } } } } });
}

// Checks all parameters before looking at a post, then filters, sorts and cuts out one page, in
// that order, so that the total and the page count describe the filtered list.
void GhostDouble::browse(const httplib::Request &request, httplib::Response &response)
{
    const auto badFilter = [&response] {
        fail(response, 400, QStringLiteral("BadRequestError"), QStringLiteral("Error parsing filter"));
    };
    QString status;
    QList<std::pair<QString, QDateTime>> bounds; // operator, moment
    const QString filter = QString::fromStdString(request.get_param_value("filter"));
    static const QRegularExpression statusTerm(QStringLiteral("^status:([a-z]+)$"));
    static const QRegularExpression dateTerm(
        QStringLiteral("^published_at:(>=|<=|>|<)'(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})'$"));
    for (const QString &term : filter.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (const auto m = statusTerm.match(term); m.hasMatch()) {
            status = m.captured(1);
        } else if (const auto d = dateTerm.match(term); d.hasMatch()) {
            // The pattern checks only the shape, so month 13 gets this far and is caught by
            // isValid(). setTimeSpec() relabels the parsed local time as UTC without shifting the
            // hour.
            QDateTime when = QDateTime::fromString(d.captured(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            when.setTimeSpec(Qt::UTC);
            if (!when.isValid())
                return badFilter();
            bounds.append({ d.captured(1), when });
        } else {
            return badFilter();
        }
    }
    const QString order = QString::fromStdString(request.get_param_value("order"));
    if (!order.isEmpty() && order != QLatin1String("published_at desc") && order != QLatin1String("published_at asc")) {
        fail(response, 400, QStringLiteral("BadRequestError"), QStringLiteral("Invalid order"));
        return;
    }
    // Both flags start true because toInt() runs only for a parameter that was sent; an absent one
    // must pass with its default.
    bool limitOk = true;
    bool pageOk = true;
    const int limit
        = request.has_param("limit") ? QString::fromStdString(request.get_param_value("limit")).toInt(&limitOk) : 15;
    const int page
        = request.has_param("page") ? QString::fromStdString(request.get_param_value("page")).toInt(&pageOk) : 1;
    if (!limitOk || !pageOk || limit < 1 || limit > 100 || page < 1) {
        fail(response, 422, QStringLiteral("ValidationError"), QStringLiteral("Validation error, cannot list posts."));
        return;
    }
    const bool html = QString::fromStdString(request.get_param_value("formats"))
                          .split(QLatin1Char(','))
                          .contains(QStringLiteral("html"));

    // Positions are collected, not posts, because position plus one rebuilds the id that the
    // creating answer gave.
    QList<int> chosen;
    for (int i = 0; i < m_posts.size(); ++i) {
        const Post &p = m_posts[i];
        bool keep = status.isEmpty() || p.status == status;
        // Ghost compares in whole seconds.
        const QDateTime at = p.publishedAt.addMSecs(-p.publishedAt.time().msec());
        // All bounds must hold. A post published at 12:00:00.400 counts as 12:00:00, so `<=` that
        // second keeps it and `>` drops it. A post without a moment fails as soon as there is one
        // bound.
        for (const auto &[op, when] : std::as_const(bounds)) {
            keep = keep && p.publishedAt.isValid()
                && (op == QLatin1String(">")        ? at > when
                        : op == QLatin1String(">=") ? at >= when
                        : op == QLatin1String("<")  ? at < when
                                                    : at <= when);
        }
        if (keep)
            chosen.append(i);
    }
    const bool ascending = order == QLatin1String("published_at asc");
    // Full milliseconds count here, unlike in the filter, and equal moments fall back to the
    // position. Invalid moments compare as earlier than valid ones, so unpublished posts come last
    // in the default descending order.
    std::stable_sort(chosen.begin(), chosen.end(), [this, ascending](int a, int b) {
        const QDateTime &x = m_posts[a].publishedAt;
        const QDateTime &y = m_posts[b].publishedAt;
        return ascending ? (x < y || (x == y && a < b)) : (x > y || (x == y && a > b));
    });
    QJsonArray posts;
    // The product is computed in qsizetype because a large page number would overflow an int. A
    // page past the end gives an empty list, not an error.
    for (qsizetype i = qsizetype(page - 1) * limit; i < chosen.size() && posts.size() < limit; ++i) {
        const Post &p = m_posts[chosen[i]];
        QJsonObject item { { QStringLiteral("id"),
                               QStringLiteral("65a0c0ffee%1").arg(chosen[i] + 1, 14, 10, QLatin1Char('0')) },
            { QStringLiteral("title"), p.title }, { QStringLiteral("status"), p.status },
            { QStringLiteral("url"), p.url },
            { QStringLiteral("published_at"),
                p.publishedAt.isValid() ? QJsonValue(p.publishedAt.toString(Qt::ISODateWithMs)) : QJsonValue() } };
        if (html)
            item.insert(QStringLiteral("html"), p.html);
        posts.append(item);
    }
    // Rounds up: 31 posts at 15 a page give (31 + 14) / 15 = 3. An empty result still counts as
    // one page, so `next` is null there.
    const int pages = std::max(1, int((chosen.size() + limit - 1) / limit));
    const QJsonObject pagination { { QStringLiteral("page"), page }, { QStringLiteral("limit"), limit },
        { QStringLiteral("pages"), pages }, { QStringLiteral("total"), int(chosen.size()) },
        { QStringLiteral("next"), page < pages ? QJsonValue(page + 1) : QJsonValue() },
        { QStringLiteral("prev"), page > 1 ? QJsonValue(page - 1) : QJsonValue() } };
    json(response, 200,
        { { QStringLiteral("posts"), posts },
            { QStringLiteral("meta"), QJsonObject { { QStringLiteral("pagination"), pagination } } } });
}

} // namespace Doubles
