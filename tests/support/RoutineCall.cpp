/*
 * Looks up the service by key, posts once and flattens its SendOutcome into separate fields,
 * either on the calling thread or inside runOnThread.
 */
#include "support/RoutineCall.h"

#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "support/doubles/RunOnThread.h"

namespace TestSupport {

using Harbek::WebSubmit::SendOutcome;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

RoutineOutcome callRoutine(const QString &key, const QString &login, const QString &password, const WebDataParam &data)
{
    RoutineOutcome o;
    const std::shared_ptr<const Harbek::WebSubmit::Service> service = Harbek::WebSubmit::ServiceRegistry::find(key);
    if (!service) {
        o.raised = true;
        o.error = QStringLiteral("no service serves ") + key;
        return o;
    }
    o.outcome = service->post(WebUserParam { QStringLiteral("1"), login, password, key }, data);
    o.published = o.outcome.isSent();
    o.cancelled = o.outcome.stopped;
    // A stop takes precedence over a raise: an outcome with both set counts as cancelled, and
    // error and text stay empty.
    o.raised = o.outcome.raised && !o.cancelled;
    if (o.raised)
        o.error = o.outcome.reason;
    else if (!o.cancelled)
        o.text = o.published ? o.outcome.url : o.outcome.reason;
    return o;
}

RoutineOutcome callRoutineOnThread(
    const QString &key, const QString &login, const QString &password, const WebDataParam &data)
{
    RoutineOutcome o;
    // The lambda writes to the local o, so this relies on runOnThread returning only after the
    // call has finished.
    Doubles::runOnThread([&] { o = callRoutine(key, login, password, data); });
    return o;
}

} // namespace TestSupport
