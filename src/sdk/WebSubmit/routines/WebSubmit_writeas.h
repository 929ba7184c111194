#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "sdk/WebSubmit/routines/ServiceTags.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Write.as over the WriteFreely API. Login name: `user` (posts to the blog of that alias),
// `user/blog` (another of the account's blogs), or `user/-` (a post of the account that
// belongs to no blog, at write.as/<id>); password: the account password. The access token
// of the login is kept in the login cache and reused; when the service refuses it, the
// routine logs in again once. The body goes as Markdown with the tags appended as
// #hashtags, which the service turns into the post's tags.
struct WebSubmit_writeas final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;

    // The tags as the words of hashtags (without the #): letters, digits and `_` only, so
    // "tag two" is #tagtwo and C++ #cpp; a tag that becomes empty or repeats an earlier
    // one is dropped.
    static ServiceTags hashtags(const QStringList &tags);

    // What WriteFreely's refusals say of the account, for Check and Post alike (its API
    // documentation and published source): 401 is a password, or a token, it does not take
    // (BadCredentials); 403 "Account is silenced." is an account the instance's moderators
    // silenced, which may not post (Blocked), any other 403 a blog of someone else
    // (NoPermission). The service answers silencing only to a new post: the login and the
    // blog list of Check do not tell it. A 404 of the login ("User doesn't exist.") names
    // no user at that address, an address to check rather than a password.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_writeas();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's posts searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
