#include "support/doubles/QiitaDouble.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace Doubles {

namespace {

void fail(httplib::Response &response, int status, const QString &message, const QString &type)
{
    ApiDouble::json(response, status, { { QStringLiteral("message"), message }, { QStringLiteral("type"), type } });
}

} // namespace

QiitaDouble::QiitaDouble() = default;

QiitaDouble::~QiitaDouble()
{
    stop();
}

void QiitaDouble::addToken(const QString &token, const QString &user, bool canWrite)
{
    std::lock_guard lock(m_mutex);
    m_tokens.insert(token, { user, canWrite });
}

QList<QiitaDouble::Item> QiitaDouble::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void QiitaDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    if (path(request) != QLatin1String("/api/v2/items")) {
        fail(response, 404, QStringLiteral("Not found"), QStringLiteral("not_found"));
        return;
    }
    if (request.method != "POST") {
        fail(response, 404, QStringLiteral("Not found"), QStringLiteral("not_found"));
        return;
    }
    const QString token = credential(request, "Bearer");
    if (!m_tokens.contains(token)) {
        fail(response, 401, QStringLiteral("Unauthorized"), QStringLiteral("unauthorized"));
        return;
    }
    const Token account = m_tokens.value(token);
    if (!account.canWrite) {
        fail(response, 403, QStringLiteral("Forbidden"), QStringLiteral("forbidden"));
        return;
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body) {
        fail(response, 400, QStringLiteral("Bad request"), QStringLiteral("bad_request"));
        return;
    }
    Item item;
    item.user = account.user;
    item.title = body->value(QLatin1String("title")).toString();
    item.body = body->value(QLatin1String("body")).toString();
    item.isPrivate = body->value(QLatin1String("private")).toBool(false);
    const QJsonArray tags = body->value(QLatin1String("tags")).toArray();
    if (item.title.trimmed().isEmpty() || item.body.trimmed().isEmpty()) {
        fail(response, 400, QStringLiteral("title and body are required"), QStringLiteral("bad_request"));
        return;
    }
    if (tags.isEmpty() || tags.size() > 5) {
        fail(response, 400, QStringLiteral("tags must have 1 to 5 items"), QStringLiteral("bad_request"));
        return;
    }
    for (const QJsonValue &t : tags) {
        const QString name = t.toObject().value(QLatin1String("name")).toString();
        if (name.trimmed().isEmpty() || !t.toObject().value(QLatin1String("versions")).isArray()) {
            fail(response, 400, QStringLiteral("each tag needs a name and versions"), QStringLiteral("bad_request"));
            return;
        }
        // A Qiita tag is one word: its editor splits at spaces, and clients report that a
        // name with a space is not accepted. (The wording of this refusal is the double's.)
        if (name.contains(QRegularExpression(QStringLiteral("\\s")))) {
            fail(response, 400, QStringLiteral("tag name must not contain spaces: %1").arg(name),
                QStringLiteral("bad_request"));
            return;
        }
        item.tags << name;
    }
    const QString id = QString::fromLatin1(QCryptographicHash::hash(
        QByteArray(QByteArray::number(m_items.size()) + item.title.toUtf8()), QCryptographicHash::Sha1)
                                               .toHex()
                                               .left(20));
    item.url = QStringLiteral("https://qiita.com/%1/items/%2").arg(item.user, id);
    m_items.append(item);
    json(response, 201,
        { { QStringLiteral("id"), id }, { QStringLiteral("title"), item.title }, { QStringLiteral("url"), item.url },
            { QStringLiteral("private"), item.isPrivate }, { QStringLiteral("tags"), tags } });
}

} // namespace Doubles
