#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/AtomPubPosting.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Hatena Blog over AtomPub. Login name: `hatena_id/blog_id` (blog_id is the blog's
// original domain, example.hatenablog.com, as shown in 詳細設定 → AtomPub); password: the
// blog's AtomPub API key. The HTML body goes as it is (the blog interprets it in its own
// syntax; 見たままモード keeps HTML), the tags as categories, published (app:draft no).
struct WebSubmit_hatena final
{
    static const QString Key;
    static const QString DisplayName;
    // What the AtomPubService of the table is built from: the service's address, paths and conventions.
    static const AtomPubPosting::Service &Protocol();

    // Hatena's refusals, read as AtomPubPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
