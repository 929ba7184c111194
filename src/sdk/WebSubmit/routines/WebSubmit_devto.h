#pragma once

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

// DEV Community (and any Forem instance) through the Forem API v1: POST /api/articles with
// the `api-key` header. Login name: the DEV username (only labels the account); password:
// the API key. The body goes as Markdown, published at once; the tags as one
// comma-separated `tags`, made into what DEV accepts (ServiceTags: one lowercase word of
// letters and digits, at most 30 characters, at most four). The URL is the answer's `url`.
struct WebSubmit_devto final
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTags = 4;
    static constexpr int MaxTagLength = 30;
    static constexpr int FindPageSize = 30; // Forem's default page
    static bool Post(QVariantList &args);
    // The account's published articles searched for one the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);
};

} // namespace Harbek::WebSubmit
