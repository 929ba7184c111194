#include "sdk/WebSubmit/routines/WebSubmit_microblog.h"

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/MicropubClient.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_microblog::Key = QStringLiteral("microblog");
const QString WebSubmit_microblog::DisplayName = QStringLiteral("Micro.blog");

QString WebSubmit_microblog::destination(const QString &loginName)
{
    const QString name = loginName.trimmed();
    if (!name.contains(QLatin1Char('.')))
        return QString();
    const QUrl url(name.contains(QLatin1String("://")) ? name : QStringLiteral("https://") + name);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // Micro.blog lists a blog's uid as its root address with the trailing slash.
    return QStringLiteral("https://%1/").arg(url.host());
}

namespace {

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        return PostOutcome::failed(QStringLiteral("Micro.blog：密码一栏应填写应用令牌（App token）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_microblog::Key, QUrl(QStringLiteral("https://micro.blog")));
    const MicropubClient client(WebSubmit_microblog::DisplayName,
        ServiceHttp::endpoint(base, QStringLiteral("/micropub")), token, { user.UserPass });
    MicropubEntry entry;
    entry.name = data.DataTile.simplified();
    entry.content = HtmlToMarkdown::convert(data.DataContent);
    entry.categories = RoutineSupport::splitTags(data.DataTags);
    entry.destination = WebSubmit_microblog::destination(user.UserName);
    return PostOutcome::ok(client.create(entry));
}

} // namespace

bool WebSubmit_microblog::Post(QVariantList &args)
{
    return RoutineSupport::run(args, post);
}

} // namespace Harbek::WebSubmit
