#include "sending/RecordedAddress.h"

#include "sdk/Log/ReLog.h"
#include "sending/ThreadRun.h"

QString RecordedAddress::kept(const QString &url, const QString &account)
{
    if (url.size() <= MaxLength)
        return url;
    Harbek::Log::ReLog::Put(
        QStringLiteral("%1 的文章已发布，但服务返回的地址长 %2 个字符，超过 %3 个字符的上限，未记录：%4…")
            .arg(account)
            .arg(url.size())
            .arg(MaxLength)
            .arg(url.left(200)),
        SendLabel::PostSuccess);
    return QString();
}
