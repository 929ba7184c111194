#include "sdk/WebSubmit/routines/AccountCheck.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/routines/Service.h"

namespace Harbek::WebSubmit {

AccountHealth AccountCheck::run(const QString &key, const WebUserParam &user)
{
    const std::shared_ptr<const Service> service = ServiceRegistry::find(key);
    if (!service)
        return AccountHealth::of(AccountHealth::Kind::Error,
            QStringLiteral("找不到网站类型 %1 的检查方法（没有为该网站类型注册发布程序）").arg(key));
    try {
        return service->check(user);
    } catch (const Helper::Cancelled &) {
        throw;
    } catch (const std::exception &e) {
        return AccountHealth::of(AccountHealth::Kind::Error, QString::fromUtf8(e.what()));
    }
}

} // namespace Harbek::WebSubmit
