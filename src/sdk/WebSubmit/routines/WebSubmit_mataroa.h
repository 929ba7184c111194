#pragma once

#include "sdk/WebSubmit/AccountHealth.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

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
    // What Mataroa's refusals say of the account, for Check and Post alike. Its published
    // API code answers a key it does not know, on every call, with 403 {"ok": false,
    // "error": "Not authorized."}: BadCredentials (a 403 with other words is not that).
    // The API has no suspended or blocked state to report; nothing is documented for one.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
