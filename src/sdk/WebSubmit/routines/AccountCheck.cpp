#include "sdk/WebSubmit/routines/AccountCheck.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include <QVariant>

namespace Harbek::WebSubmit {

AccountHealth AccountCheck::run(const QString &className, const WebUserParam &user)
{
    HttpClient::resetJournal();
    QVariantList args { QVariant::fromValue(user), QVariant::fromValue(AccountHealth()) };
    try {
        Helper::ClassHelper::RunMethod(className, Routines::CheckMethod, args);
    } catch (const Helper::Cancelled &) {
        throw;
    } catch (const std::exception &e) {
        if (const QString proxyFailure = HttpClient::journal().proxyFailure; !proxyFailure.isEmpty())
            return AccountHealth::of(AccountHealth::Kind::Proxy, proxyFailure);
        return AccountHealth::of(AccountHealth::Kind::Error, QString::fromUtf8(e.what()));
    }
    if (!args.value(1).canConvert<AccountHealth>())
        return AccountHealth::of(AccountHealth::Kind::Error, QStringLiteral("检查方法没有给出结果"));
    return args.value(1).value<AccountHealth>();
}

} // namespace Harbek::WebSubmit
