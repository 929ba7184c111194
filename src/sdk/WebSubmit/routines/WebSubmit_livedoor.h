#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/AtomPubPosting.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Livedoor Blog over its AtomPub API (livedoor.blogcms.jp/atompub). Login name:
// `livedoor_id/blog_name` (blog_name as in blog.livedoor.jp/<blog_name>/); password: the
// blog's AtomPub API key. The HTML body goes as it is, published. The API cannot set tags,
// and its categories are the blog's own, so tags are not sent.
struct WebSubmit_livedoor final
{
    static const QString Key;
    static const QString DisplayName;
    // What the AtomPubService of the table is built from: the service's address, paths and conventions.
    static const AtomPubPosting::Service &Protocol();

    // Livedoor's refusals, read as AtomPubPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
