#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace Harbek::WebSubmit {

const QString RoutineSupport::MissingAddress = QStringLiteral("检查的地址不存在，请核对站点设置");

QStringList RoutineSupport::splitTags(const QString &tags)
{
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\r\\n]"));
    QStringList result;
    QSet<QString> seen;
    for (const QString &part : tags.split(separators)) {
        const QString tag = part.simplified();
        if (tag.isEmpty() || seen.contains(tag.toLower()))
            continue;
        seen.insert(tag.toLower());
        result << tag;
    }
    return result;
}

bool RoutineSupport::isWebAddress(const QString &url)
{
    // The same rule the send job records addresses by.
    return Helper::WebUrl::isAbsoluteHttp(url.trimmed());
}

PostOutcome RoutineSupport::publishedWithoutAddress(
    const QString &serviceName, const QString &userName, const QString &detail)
{
    Log::ReLog::Put(QStringLiteral("%1 文章已发布，但服务没有给出读者能打开的文章地址（%2），记录为空网址")
                        .arg(serviceName, detail),
        userName);
    return PostOutcome::ok(QString());
}

QJsonObject RoutineSupport::cachedObject(const QString &webType, const QString &userName)
{
    const QString text = CacheWebUser::GetCache(webType, userName);
    if (text.isEmpty())
        return QJsonObject();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

void RoutineSupport::saveObject(const QString &webType, const QString &userName, const QJsonObject &object)
{
    CacheWebUser::SaveCache(webType, userName,
        object.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace Harbek::WebSubmit
