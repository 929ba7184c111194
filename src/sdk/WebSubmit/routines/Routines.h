#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QList>
#include <QString>

#include <memory>

namespace Harbek::WebSubmit {

// One posting routine: the site-type key it serves, the name every list shows, the service
// that posts, finds and checks for it (ServiceRegistry serves it by key), and what the
// account editor says goes into an account's login name and password for this service
// (they are not always a user name and a password).
struct Routine
{
    QString key;
    QString name;
    std::shared_ptr<const Service> service;
    QString loginHint;
    QString passwordHint;
    // What the service's refusals say of the account, the one reading `check` and `post`
    // share (RefusalRule); each routine's header says what its service documents and where
    // the documentation is silent.
    RefusalRule refusal;
    // Why the service will refuse this article whatever the account, for a rule its
    // documentation states and the routine checks before any request (Qiita's tags, the
    // size of a Telegraph page): the failure the post would end with, or empty text when the
    // article passes. Null for a service that has no such rule. The send plan asks it; the
    // routine's Post applies the same function.
    using ArticleRefusal = QString (*)(const WebDataParam &data);
    ArticleRefusal articleRefusal = nullptr;
};

// The one table of posting routines. It is both what ServiceRegistry serves and the
// program's site-type list, so a service is added in this one place.
struct Routines final
{
    // The names of the SDK's by-name call (Helper::ClassHelper::RunMethod): the class
    // `WebSubmit_<key>`, the methods `Post`, `Find` and `Check`.
    static const QString ClassPrefix; // "WebSubmit_"
    static const QString PostMethod; // "Post"
    static const QString FindMethod; // "Find"
    static const QString CheckMethod; // "Check"

    // The by-name call's class name for a site-type key.
    static QString className(const QString &key) { return ClassPrefix + key; }

    // The fifteen routines, in the order every list shows the site types in.
    static const QList<Routine> &table();
    // The routine of a site-type key; null for a key the table does not hold.
    static const Routine *find(const QString &key);
    // The known refusal of `data` by the service of `key` (Routine::articleRefusal); empty text when
    // it has none or the key is not in the table. Thread-safe: no request, no shared state.
    static QString knownRefusal(const QString &key, const WebDataParam &data);
};

} // namespace Harbek::WebSubmit
