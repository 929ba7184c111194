#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Telegraph (telegra.ph) through createPage. Login name: the author name shown under the
// title; password: the account's access token (from createAccount). The HTML body goes as
// Telegraph's node tree; an empty title or body, or one whose nodes exceed Telegraph's
// 64 KB, is refused before anything is sent (ArticleRefusal). Telegraph has no tags: they are not sent. The URL is
// `result.url`.
struct WebSubmit_telegraph final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTitle = 256;
    static constexpr int MaxAuthorName = 128;
    // What Telegraph will refuse of this article whatever the account: no title, a body that
    // converts to no nodes or to more than its 64 KB (Routine::refusal). Empty text: none.
    static QString ArticleRefusal(const WebDataParam &data);

    // What Telegraph's refusals say of the account, for Check and Post alike: the error
    // name of {"ok": false, "error": NAME}. ACCESS_TOKEN_INVALID is a token Telegraph does
    // not know (BadCredentials), FLOOD_WAIT_<seconds> a request too soon (RateLimited).
    // Telegraph documents hardly any error names (SHORT_NAME_REQUIRED; developers report
    // CONTENT_TOO_BIG) and none for a blocked account.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_telegraph();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's newest pages (getPageList) searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
