#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Micro.blog over Micropub (POST /micropub, form-encoded) with the app token. Login name:
// the blog to post to when the account has several (`example.micro.blog`, a custom domain
// or the blog's URL, sent as mp-destination); a name without a dot (the username) posts to
// the default blog. Password: the app token. Title as `name`, the body as Markdown in
// `content`, tags as `category[]`. The URL is the `Location` of the answer.
struct WebSubmit_microblog final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int SourcePageSize = 20;
    static constexpr int MaxSourcePages = 5;

    // The mp-destination a login name gives (https://host/), empty for the default blog.
    static QString destination(const QString &loginName);

    // What Micro.blog's refusals say of the account, for Check and Post alike. Micro.blog
    // follows Micropub: no token is 401 "unauthorized", a token it does not take 403
    // "forbidden" (BadCredentials); a token without the scope for the request is
    // "insufficient_scope" (NoPermission). Neither Micro.blog's help pages nor Micropub
    // document an answer for a suspended account.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_microblog();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The blog's newest posts (Micropub q=source, paged by limit and offset) searched for
    // one the ledger may have sent, as far back as its sending time.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;
};

} // namespace Harbek::WebSubmit
