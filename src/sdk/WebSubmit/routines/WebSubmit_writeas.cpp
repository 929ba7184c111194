#include "sdk/WebSubmit/routines/WebSubmit_writeas.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/WriteFreelyClient.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/ServiceTags.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_writeas::Key = QStringLiteral("writeas");
const QString WebSubmit_writeas::DisplayName = QStringLiteral("Write.as");

namespace {

struct Login
{
    QString alias;
    QString collection; // empty: no blog
};

Login parseLogin(const QString &name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return { name.trimmed(), name.trimmed() };
    const QString collection = name.mid(slash + 1).trimmed();
    return { name.left(slash).trimmed(), collection == QLatin1String("-") ? QString() : collection };
}

QString bodyOf(const WebUserParam &user, const WebDataParam &data)
{
    QString body = HtmlToMarkdown::convert(data.DataContent);
    const ServiceTags tags = WebSubmit_writeas::hashtags(RoutineSupport::splitTags(data.DataTags));
    if (const QString changes = tags.changes(WebSubmit_writeas::DisplayName); !changes.isEmpty())
        Log::ReLog::Put(changes, user.UserName);
    if (!tags.tags.isEmpty()) {
        if (!body.isEmpty())
            body += QStringLiteral("\n\n");
        body += QLatin1Char('#') + tags.tags.join(QStringLiteral(" #"));
    }
    return body;
}

PostOutcome published(const QString &url, const WebUserParam &user)
{
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_writeas::DisplayName, user.UserName, QStringLiteral("url"));
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const Login login = parseLogin(user.UserName);
    if (login.alias.isEmpty() || (user.UserName.contains(QLatin1Char('/')) && user.UserName.endsWith(QLatin1Char('/'))))
        return PostOutcome::failed(
            QStringLiteral("Write.as：登录名应为 用户名、用户名/博客别名 或 用户名/-（不发到任何博客）"));
    const QUrl root = SiteConfig::load().baseUrl(WebSubmit_writeas::Key, QUrl(QStringLiteral("https://write.as")));
    const QString body = bodyOf(user, data);

    const QJsonObject cached = RoutineSupport::cachedObject(WebSubmit_writeas::Key, user.UserName);
    const QString cachedToken = cached.value(QLatin1String("token")).toString();
    if (cached.value(QLatin1String("root")).toString() == root.toString() && ServiceHttp::isHeaderToken(cachedToken)) {
        const WriteFreelyClient client(WebSubmit_writeas::DisplayName, root, { user.UserPass, cachedToken });
        try {
            return published(client.publish(cachedToken, login.collection, data.DataTile, body), user);
        } catch (const ServiceFault &fault) {
            if (!WriteFreelyClient::tokenRefused(fault))
                throw;
        }
        RoutineSupport::saveObject(WebSubmit_writeas::Key, user.UserName, QJsonObject());
        Log::ReLog::Put(QStringLiteral("Write.as 的登录令牌已失效，重新登录一次"), user.UserName);
    }

    const WriteFreelyClient loginClient(WebSubmit_writeas::DisplayName, root, { user.UserPass });
    const QString token = loginClient.logIn(login.alias, user.UserPass);
    RoutineSupport::saveObject(WebSubmit_writeas::Key, user.UserName,
        { { QStringLiteral("root"), root.toString() }, { QStringLiteral("token"), token } });
    const WriteFreelyClient client(WebSubmit_writeas::DisplayName, root, { user.UserPass, token });
    return published(client.publish(token, login.collection, data.DataTile, body), user);
}

} // namespace

ServiceTags WebSubmit_writeas::hashtags(const QStringList &tags)
{
    // The service reads a hashtag as the letters, digits and `_` after the #, so "#C++"
    // would file the post under "C": the common names go through ServiceTags' table.
    return ServiceTags::apply(tags, { 0, 0, false, true });
}

bool WebSubmit_writeas::Post(QVariantList &args)
{
    return RoutineSupport::run(args, post);
}

} // namespace Harbek::WebSubmit
