#pragma once

#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/WebDataParam.h"

#include <QString>

namespace TestSupport {

// What one post through a service came to, as a test looks at it.
struct RoutineOutcome
{
    bool published = false;
    QString text; // the URL, or the reason of a refusal
    bool raised = false; // the routine could not finish its exchange
    bool cancelled = false; // the job's stop ended it
    QString error; // what it raised
    Harbek::WebSubmit::SendOutcome outcome; // all of it
};

// Posts through the service of `key` (ServiceRegistry), as the send job does, on the calling
// thread. A key no service serves fails the test's expectations with raised and an error.
RoutineOutcome callRoutine(
    const QString &key, const QString &login, const QString &password, const Harbek::WebSubmit::WebDataParam &data);
// The same on a thread of its own, as a send job runs a post.
RoutineOutcome callRoutineOnThread(
    const QString &key, const QString &login, const QString &password, const Harbek::WebSubmit::WebDataParam &data);

} // namespace TestSupport
