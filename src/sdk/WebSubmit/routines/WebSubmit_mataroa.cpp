#include "sdk/WebSubmit/routines/WebSubmit_mataroa.h"

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QDateTime>

namespace Harbek::WebSubmit {

const QString WebSubmit_mataroa::Key = QStringLiteral("mataroa");
const QString WebSubmit_mataroa::DisplayName = QStringLiteral("Mataroa");

namespace {

// {"ok": false, "error": "Not authorized."} or {"ok": false, "message": "Input data invalid."}
QString errorText(const QJsonObject &body)
{
    const QString error = body.value(QLatin1String("error")).toString();
    return error.isEmpty() ? body.value(QLatin1String("message")).toString() : error;
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        return PostOutcome::failed(QStringLiteral("Mataroa：密码一栏应填写 API key（见 mataroa.blog/api/docs/）"));
    // The server's date, not the operator's: east of UTC the local date can still be
    // tomorrow there, and a post dated tomorrow stays unlisted until then.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    const QJsonObject body { { QStringLiteral("title"), data.DataTile },
        { QStringLiteral("body"), HtmlToMarkdown::convert(data.DataContent) },
        { QStringLiteral("published_at"), today } };

    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_mataroa::Key, QUrl(QStringLiteral("https://mataroa.blog")));
    const JsonApi api(ServiceHttp(WebSubmit_mataroa::DisplayName, { key, user.UserPass }), errorText);
    const QString action = QStringLiteral("发布文章");
    const JsonApi::Reply reply = api.send(action,
        JsonApi::postJson(ServiceHttp::endpoint(base, QStringLiteral("/api/posts/")), body, { JsonApi::bearer(key) }));
    if (!reply.body.value(QLatin1String("ok")).toBool()) {
        const QString error = errorText(reply.body);
        if (error.isEmpty())
            api.http().malformed(action, reply.response, QStringLiteral("ok 不为 true"));
        api.http().refuse(action, QStringLiteral("HTTP %1").arg(reply.response.status), error);
    }
    // ok: true says the post was stored.
    const QString url = reply.body.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_mataroa::DisplayName, user.UserName, QStringLiteral("url"));
}

} // namespace

bool WebSubmit_mataroa::Post(QVariantList &args)
{
    return RoutineSupport::run(args, post);
}

} // namespace Harbek::WebSubmit
