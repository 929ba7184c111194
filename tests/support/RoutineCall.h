#pragma once

#include "sdk/WebSubmit/WebDataParam.h"

#include <QString>

namespace TestSupport {

// What one call of a posting routine came to, as a test looks at it.
struct RoutineOutcome
{
    bool published = false;
    QString text; // the URL, or the failure text the routine left in the third slot
    bool raised = false; // a PostError escaped
    bool cancelled = false; // Helper::Cancelled escaped
    QString error; // the PostError's message
};

// Calls the registered routine of `key` by name, as the send job does, on the calling thread.
RoutineOutcome callRoutine(
    const QString &key, const QString &login, const QString &password, const Harbek::WebSubmit::WebDataParam &data);
// The same on a thread of its own, as a send job runs a post.
RoutineOutcome callRoutineOnThread(
    const QString &key, const QString &login, const QString &password, const Harbek::WebSubmit::WebDataParam &data);

} // namespace TestSupport
