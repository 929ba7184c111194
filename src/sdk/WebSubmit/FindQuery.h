#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Harbek::WebSubmit {

// What a routine's `Find` looks for among the account's own recent posts: a post made no
// earlier than `since` (a little slack is the routine's to allow for clock skew), whose
// title is exactly `title` and whose body begins with `bodyStart` (the letters and digits a
// reader sees at the start of the body as it was sent, FindSupport::sentStart; empty matches
// any body),
// and whose address is not one of `knownUrls` (posts the ledger already holds for this
// account, so one post is never claimed twice).
//
// Service::find takes it with the account: the post's address when it found the post,
// nullopt when the account's recent posts do not hold it; it raises (PostError and kin) when
// it could not look.
struct FindQuery
{
    QString title;
    QString bodyStart;
    QDateTime since; // UTC
    QStringList knownUrls;
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::FindQuery)
