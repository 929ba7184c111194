/*
 * Imitates the Qiita v2 API for creating items and for reading the token's user and that user's
 * items. Tokens must be added before use, as each carries the user name and the separate read and
 * write rights that handle() checks. A created item is appended to m_items under the token's user,
 * and listItems() later filters that list by user, so two tokens of one user see the same items.
 * The setup and inspection methods take m_mutex around this shared state.
 */
#include "support/doubles/QiitaDouble.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <QRegularExpression>
#include <algorithm>

namespace Doubles {

namespace {

// Writes the message and type pair used for each refusal here. It does not end the request, so the
// caller must return or skip the rest.
void fail(httplib::Response &response, int status, const QString &message, const QString &type)
{
    ApiDouble::json(response, status, { { QStringLiteral("message"), message }, { QStringLiteral("type"), type } });
}

} // namespace

QiitaDouble::QiitaDouble() = default;

// The stop belongs in this destructor: after it the tokens and items are gone, and a virtual call
// would no longer reach this handle().
QiitaDouble::~QiitaDouble()
{
    stop();
}

void QiitaDouble::addToken(const QString &token, const QString &user, bool canWrite, bool canRead)
{
    std::lock_guard lock(m_mutex);
    // Adding the same token again replaces its user and rights, which lets a test change them
    // midway.
    m_tokens.insert(token, { user, canWrite, canRead });
}

QList<QiitaDouble::Item> QiitaDouble::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void QiitaDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    // An unknown token gives 401 and a known one lacking the read right gives 403, so a test can
    // tell a bad token from a missing scope.
    if (path(request) == QLatin1String("/api/v2/authenticated_user/items") && request.method == "GET") {
        const QString token = credential(request, "Bearer");
        if (!m_tokens.contains(token))
            fail(response, 401, QStringLiteral("Unauthorized"), QStringLiteral("unauthorized"));
        else if (!m_tokens.value(token).canRead)
            fail(response, 403, QStringLiteral("Forbidden"), QStringLiteral("forbidden"));
        else
            listItems(m_tokens.value(token), request, response);
        return;
    }
    if (path(request) == QLatin1String("/api/v2/authenticated_user") && request.method == "GET") {
        // Needs read_qiita, like every read of the API.
        const QString token = credential(request, "Bearer");
        if (!m_tokens.contains(token)) {
            fail(response, 401, QStringLiteral("Unauthorized"), QStringLiteral("unauthorized"));
        } else if (!m_tokens.value(token).canRead) {
            fail(response, 403, QStringLiteral("Forbidden"), QStringLiteral("forbidden"));
        } else {
            json(response, 200,
                { { QStringLiteral("id"), m_tokens.value(token).user }, { QStringLiteral("suspended"), false } });
        }
        return;
    }
    // Also catches the two read paths above when the method is not GET, since their conditions
    // test both.
    if (path(request) != QLatin1String("/api/v2/items")) {
        fail(response, 404, QStringLiteral("Not found"), QStringLiteral("not_found"));
        return;
    }
    // Another method on the items path gets the same 404 as an unknown path, not a 405.
    if (request.method != "POST") {
        fail(response, 404, QStringLiteral("Not found"), QStringLiteral("not_found"));
        return;
    }
    const QString token = credential(request, "Bearer");
    if (!m_tokens.contains(token)) {
        fail(response, 401, QStringLiteral("Unauthorized"), QStringLiteral("unauthorized"));
        return;
    }
    // Only canWrite matters for a create; a token without the read right can still post.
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
    // A missing or non-boolean private value counts as false, which makes the item public.
    item.isPrivate = body->value(QLatin1String("private")).toBool(false);
    const QJsonArray tags = body->value(QLatin1String("tags")).toArray();
    // Missing or non-string values have become empty strings by now, so this check covers them as
    // well as blank text.
    if (item.title.trimmed().isEmpty() || item.body.trimmed().isEmpty()) {
        fail(response, 400, QStringLiteral("title and body are required"), QStringLiteral("bad_request"));
        return;
    }
    if (tags.isEmpty() || tags.size() > 5) {
        fail(response, 400, QStringLiteral("tags must have 1 to 5 items"), QStringLiteral("bad_request"));
        return;
    }
    // Tags are checked one by one, and the first bad one refuses the whole item; nothing has been
    // stored yet. The versions array must be present but may be empty.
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
    // Makes a repeatable id of 20 hex digits. The item count in front of the title keeps equal
    // titles apart: posting "Hello" twice as the first two items hashes "0Hello" and then
    // "1Hello".
    const QString id = QString::fromLatin1(QCryptographicHash::hash(
        QByteArray(QByteArray::number(m_items.size()) + item.title.toUtf8()), QCryptographicHash::Sha1)
                                               .toHex()
                                               .left(20));
    item.url = QStringLiteral("https://qiita.com/%1/items/%2").arg(item.user, id);
    item.created = QDateTime::currentDateTimeUtc();
    m_items.append(item);
    // The tags are echoed as the client sent them, including versions, although the stored item
    // keeps only the names.
    json(response, 201,
        { { QStringLiteral("id"), id }, { QStringLiteral("title"), item.title }, { QStringLiteral("url"), item.url },
            { QStringLiteral("private"), item.isPrivate }, { QStringLiteral("tags"), tags } });
}

void QiitaDouble::listItems(const Token &account, const httplib::Request &request, httplib::Response &response)
{
    // Both parameters must lie between 1 and 100. When one is absent, ok is left untouched, so the
    // caller's flags must start as true.
    const auto number = [&request](const char *name, int fallback, bool *ok) {
        if (!request.has_param(name))
            return fallback;
        const int n = QString::fromStdString(request.get_param_value(name)).toInt(ok);
        *ok = *ok && n >= 1 && n <= 100;
        return n;
    };
    bool pageOk = true;
    bool sizeOk = true;
    const int page = number("page", 1, &pageOk);
    const int perPage = number("per_page", 20, &sizeOk);
    if (!pageOk || !sizeOk) {
        fail(response, 400, QStringLiteral("Bad request"), QStringLiteral("bad_request"));
        return;
    }
    // Holds indexes into m_items, not copies. Items are appended as they are created, so walking
    // backwards gives newest first without sorting.
    QList<int> mine;
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (m_items[i].user == account.user)
            mine.append(i); // the newest first
    }
    QJsonArray list;
    // Times are stored in UTC and shown at nine hours ahead: 20:00 on the 5th is listed as 05:00
    // on the 6th with +09:00.
    const QTimeZone japan(9 * 3600);
    // With 45 items and 20 per page, page 3 starts at index 40 and lists five. A page beyond the
    // end skips the loop and gives an empty array with status 200.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < mine.size() && list.size() < perPage; ++i) {
        const Item &item = m_items[mine[i]];
        QJsonArray tags;
        for (const QString &t : item.tags)
            tags.append(QJsonObject { { QStringLiteral("name"), t }, { QStringLiteral("versions"), QJsonArray() } });
        const QString created = item.created.toTimeZone(japan).toString(Qt::ISODate);
        // The id is cut back out of the url after its last slash, so it equals the one returned on
        // creation.
        list.append(QJsonObject { { QStringLiteral("id"), item.url.section(QLatin1Char('/'), -1) },
            { QStringLiteral("title"), item.title }, { QStringLiteral("body"), item.body },
            { QStringLiteral("rendered_body"), QStringLiteral("<p>%1</p>").arg(item.body.toHtmlEscaped()) },
            { QStringLiteral("private"), item.isPrivate }, { QStringLiteral("url"), item.url },
            { QStringLiteral("created_at"), created }, { QStringLiteral("updated_at"), created },
            { QStringLiteral("tags"), tags } });
    }
    // Rounds up: 45 items at 20 per page give (45 + 19) / 20 = 3. With no items the division gives
    // 0, and max() keeps the last page at 1.
    const int last = std::max(1, int((mine.size() + perPage - 1) / perPage));
    const QString link = QStringLiteral("<%1/api/v2/authenticated_user/items?page=%2&per_page=%3>; rel=\"%4\"");
    QStringList links { link.arg(baseUrl()).arg(1).arg(perPage).arg(QStringLiteral("first")) };
    // On the last page or beyond there is no next link, which is how a client following the links
    // knows to stop.
    if (page < last)
        links << link.arg(baseUrl()).arg(page + 1).arg(perPage).arg(QStringLiteral("next"));
    links << link.arg(baseUrl()).arg(last).arg(perPage).arg(QStringLiteral("last"));
    response.set_header("Link", links.join(QStringLiteral(", ")).toStdString());
    // Counts all of the user's items, not just those on this page.
    response.set_header("Total-Count", std::to_string(mine.size()));
    response.status = 200;
    response.set_content(QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace Doubles
