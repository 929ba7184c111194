#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Qiita through API v2: POST /api/v2/items with the personal access token (scope
// write_qiita) as a bearer token. Login name: the Qiita user id (only labels the account);
// password: the token. The body goes as Markdown, public (`private: false`), with the tags
// as `tags[].name`, each made one word (ServiceTags) and at most five; Qiita requires a
// title, a body and at least one tag, so an article without them is refused before anything
// is sent (Refusal). The URL is the answer's `url`.
struct WebSubmit_qiita final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTags = 5;
    static constexpr int FindPageSize = 20; // Qiita's default page (at most 100)

    // What Qiita's refusals say of the account, for Check and Post alike. Qiita API v2
    // documents the statuses 400, 401, 403, 404 and 500 with {"message", "type"}: 401 is a
    // token it does not take (BadCredentials); 403 is a token without the scope the call
    // needs, which differs between Check (read_qiita) and Post (write_qiita), so it is no
    // state of the account. No answer for a suspended account is documented.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
    // What Qiita will refuse of this article whatever the account: an empty title or body, or
    // no tag left once the tags are made Qiita's (Routine::refusal). Empty text: none.
    static QString ArticleRefusal(const WebDataParam &data);

    WebSubmit_qiita();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's items searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
