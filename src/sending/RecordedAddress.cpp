#include "sending/RecordedAddress.h"

#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "sending/ThreadRun.h"

#include <QUrl>

namespace {

// The start of a refused address as a log line may show it.
QString shown(const QString &url)
{
    return Harbek::WebSubmit::Redaction::clean(url.left(200), {});
}

QString refused(const QString &account, const QString &why, const QString &shownUrl)
{
    Harbek::Log::ReLog::Put(
        QStringLiteral("%1 的文章已发布，但%2，未记录：%3").arg(account, why, shownUrl), SendLabel::PostSuccess);
    return QString();
}

} // namespace

QString RecordedAddress::kept(const QString &url, const QString &account, const QStringList &hosts)
{
    if (url.isEmpty())
        return url;
    if (url.size() > MaxLength)
        return refused(account,
            QStringLiteral("服务返回的地址长 %1 个字符，超过 %2 个字符的上限").arg(url.size()).arg(MaxLength),
            shown(url) + QStringLiteral("…"));
    if (!Harbek::Helper::WebUrl::isAbsoluteHttp(url))
        return refused(account, QStringLiteral("服务返回的地址不是网页地址"), shown(url));
    if (!Harbek::WebSubmit::hostIsOneOf(QUrl(url).host(), hosts))
        return refused(account,
            QStringLiteral("服务返回的地址不在该网站上（应为 %1）").arg(hosts.join(QStringLiteral("、"))), shown(url));
    return url;
}
