#pragma once

#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QUrl>

namespace Harbek::WebSubmit {

// What the AtomPub routines share: the login name `user/blog`, the collection URI built
// from it, the entry, and the public URL from the returned entry's alternate link, or from
// its member URI when the create answer carries none; with neither, the post stands with
// no URL (RoutineSupport::publishedWithoutAddress). Basic authentication by default;
// `auth=wsse` in the site type's section of sites.ini switches to WSSE.
struct AtomPubPosting final
{
    struct Service
    {
        QString key;
        QString displayName;
        QUrl defaultBase;
        QString collectionPath; // below the base, with {user} and {blog}
        QString loginHint; // how the login name is written, for the operator
        bool sendsCategories = false; // the tags as <category term>
    };

    static PostOutcome post(const Service &service, const WebUserParam &user, const WebDataParam &data);
};

} // namespace Harbek::WebSubmit
