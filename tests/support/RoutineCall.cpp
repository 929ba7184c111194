/*
 * Runs a posting routine by name and folds its ways of ending into one RoutineOutcome: a return
 * value with its text, a PostError or a cancellation. Other exceptions pass through to the caller.
 */
#include "support/RoutineCall.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "support/doubles/RunOnThread.h"

#include <QVariantList>

namespace TestSupport {

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

RoutineOutcome callRoutine(const QString &key, const QString &login, const QString &password, const WebDataParam &data)
{
    RoutineOutcome o;
    QVariantList args { QVariant::fromValue(WebUserParam { QStringLiteral("1"), login, password, key }),
        QVariant::fromValue(data), QString() };
    try {
        // The registry's names are spelled out: a test must notice if the prefix changes.
        o.published
            = Harbek::Helper::ClassHelper::RunMethod(QStringLiteral("WebSubmit_") + key, QStringLiteral("Post"), args);
        // The routine's text comes back in the third argument, so it is read after the call; when
        // an exception is caught, text stays empty and published stays false.
        o.text = args[2].toString();
    } catch (const Harbek::WebSubmit::PostError &e) {
        o.raised = true;
        o.error = e.message();
    } catch (const Harbek::Helper::Cancelled &) {
        o.cancelled = true;
    }
    return o;
}

RoutineOutcome callRoutineOnThread(
    const QString &key, const QString &login, const QString &password, const WebDataParam &data)
{
    RoutineOutcome o;
    // The lambda writes to the local o by reference, so this relies on runOnThread returning only
    // once the call is over.
    Doubles::runOnThread([&] { o = callRoutine(key, login, password, data); });
    return o;
}

} // namespace TestSupport
