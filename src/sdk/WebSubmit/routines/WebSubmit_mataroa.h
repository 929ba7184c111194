#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Mataroa through its API: POST /api/posts/ with the API key as a bearer token. Login
// name: the username (only labels the account); password: the API key. The body goes as
// Markdown with today's date (UTC) as `published_at`, since without one Mataroa keeps the
// post as a draft. Mataroa has no tags: they are not sent. The URL is the answer's `url`.
struct WebSubmit_mataroa final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    // What Mataroa's refusals say of the account, for Check and Post alike. Its published
    // API code answers a key it does not know, on every call, with 403 {"ok": false,
    // "error": "Not authorized."}: BadCredentials (a 403 with other words is not that).
    // The API has no suspended or blocked state to report; nothing is documented for one.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_mataroa();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's posts searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
