#pragma once

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

// Mataroa through its API: POST /api/posts/ with the API key as a bearer token. Login
// name: the username (only labels the account); password: the API key. The body goes as
// Markdown with today's date (UTC) as `published_at`, since without one Mataroa keeps the
// post as a draft. Mataroa has no tags: they are not sent. The URL is the answer's `url`.
struct WebSubmit_mataroa final
{
    static const QString Key;
    static const QString DisplayName;
    static bool Post(QVariantList &args);
    // The account's posts searched for one the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);
};

} // namespace Harbek::WebSubmit
