#include "sdk/WebSubmit/routines/ClassHelper.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/Service.h"

namespace Harbek::Helper {

using WebSubmit::AccountHealth;
using WebSubmit::FindQuery;
using WebSubmit::Routines;
using WebSubmit::WebDataParam;
using WebSubmit::WebUserParam;

namespace {

[[noreturn]] void notFound(const QString &className, const QString &methodName)
{
    throw RoutineNotFound(QStringLiteral("找不到发布方法 %1.%2（没有为该网站类型注册发布程序）")
                              .arg(className, methodName)
                              .toStdString());
}

[[noreturn]] void badArguments(const QString &methodName)
{
    throw std::invalid_argument(QStringLiteral("%1 的参数不对").arg(methodName).toStdString());
}

} // namespace

bool ClassHelper::RunMethod(const QString &className, const QString &methodName, QVariantList &args)
{
    if (!className.startsWith(Routines::ClassPrefix))
        notFound(className, methodName);
    const std::shared_ptr<const WebSubmit::Service> service
        = WebSubmit::ServiceRegistry::find(className.mid(Routines::ClassPrefix.size()));
    if (!service)
        notFound(className, methodName);

    if (methodName == Routines::PostMethod) {
        if (args.size() != 3 || !args.at(0).canConvert<WebUserParam>() || !args.at(1).canConvert<WebDataParam>())
            badArguments(methodName);
        const WebSubmit::SendOutcome outcome
            = service->post(args.at(0).value<WebUserParam>(), args.at(1).value<WebDataParam>());
        // What could not be finished passes through as it always did by name: a stop, and a
        // failure of the exchange (the typed call gives both as outcomes).
        if (outcome.stopped)
            throw Cancelled();
        if (outcome.raised)
            throw WebSubmit::PostError(outcome.reason);
        args[2] = outcome.isSent() ? outcome.url : outcome.reason;
        return outcome.isSent();
    }
    if (methodName == Routines::FindMethod) {
        if (!service->canFind())
            notFound(className, methodName);
        if (args.size() != 3 || !args.at(0).canConvert<WebUserParam>() || !args.at(1).canConvert<FindQuery>())
            badArguments(methodName);
        const std::optional<QString> found
            = service->find(args.at(0).value<WebUserParam>(), args.at(1).value<FindQuery>());
        args[2] = found.value_or(QString());
        return found.has_value();
    }
    if (methodName == Routines::CheckMethod) {
        if (args.size() != 2 || !args.at(0).canConvert<WebUserParam>())
            badArguments(methodName);
        const AccountHealth health = service->check(args.at(0).value<WebUserParam>());
        args[1] = QVariant::fromValue(health);
        return health.isOk();
    }
    notFound(className, methodName);
}

} // namespace Harbek::Helper
