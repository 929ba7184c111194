#pragma once

#include "sdk/WebSubmit/AccountHealth.h"

#include <QString>
#include <QVariantList>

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
    static bool Post(QVariantList &args);
    // The blog's collection feed searched for an entry the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);

    // Hatena's refusals, read as AtomPubPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
