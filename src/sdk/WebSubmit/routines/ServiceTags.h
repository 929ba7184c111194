#pragma once

#include <QString>
#include <QStringList>

namespace Harbek::WebSubmit {

// Tags as a service that takes only one-word tags accepts them. A tag is first read
// through a small table of common names whose punctuation carries the meaning (C++ → cpp,
// C# → csharp, F# → fsharp, .NET → dotnet, node.js → nodejs), then reduced to its letters,
// combining marks and digits (so "web dev" → "webdev"; letters of every script count, as
// in the services' own checks). A tag that is empty after that, longer than the service
// takes, or the same word as an earlier one (ignoring case) is dropped, and so is every
// tag beyond the service's count. Nothing here refuses a post: the caller sends what is
// left and logs `changes()`.
struct ServiceTags final
{
    struct Rules
    {
        int maxCount = 0; // 0: no limit
        int maxLength = 0; // in characters; 0: no limit
        bool lowercase = false; // the service lowercases tags itself
        bool underscore = false; // `_` belongs to a word too
    };

    QStringList tags; // what goes to the service, in the operator's order
    QStringList renamed; // "C++ → cpp"
    QStringList dropped; // "!!!（没有可用的字符）"

    static ServiceTags apply(const QStringList &tags, const Rules &rules);

    // One tag through the table and the general rule (no length or count check).
    static QString word(const QString &tag, const Rules &rules);

    // One log line naming what was renamed and dropped; empty when nothing was.
    QString changes(const QString &serviceName) const;
};

} // namespace Harbek::WebSubmit
