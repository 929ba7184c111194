#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// DEV Community (and any Forem instance) through the Forem API v1: POST /api/articles with
// the `api-key` header. Login name: the DEV username (only labels the account); password:
// the API key. The body goes as Markdown, published at once; the tags as one
// comma-separated `tags`, made into what DEV accepts (ServiceTags: one lowercase word of
// letters and digits, at most 30 characters, at most four). The URL is the answer's `url`.
struct WebSubmit_devto final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTags = 4;
    static constexpr int MaxTagLength = 30;
    static constexpr int FindPageSize = 30; // Forem's default page

    // What DEV's refusals say of the account, for Check and Post alike. Forem's v1 API
    // documents 401 {"error": "unauthorized"} for a key it does not take (BadCredentials),
    // 422 and 429. No answer for a suspended account is documented: Forem's code refuses a
    // suspended user's writes with a 403 and an HTML page that gives no reason, like the
    // 403 of DEV's CDN for a request without a user agent, so a 403 is no account state.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_devto();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's published articles searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
