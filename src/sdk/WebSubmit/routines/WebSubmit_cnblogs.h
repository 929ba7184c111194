#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// 博客园 over the MetaWeblog API at rpc.cnblogs.com/metaweblog/{blogApp}. Login name:
// `blogApp`, or `loginname/blogApp` when the MetaWeblog login name differs; password: the
// MetaWeblog access token from the blog's settings. The blog id comes from
// blogger.getUsersBlogs (kept in the login cache); the post goes out with
// metaWeblog.newPost (published, tags as mt_keywords) and its URL is metaWeblog.getPost's
// `link` (or `permalink`). When getPost fails twice the post still stands: its URL is then
// the form of 博客园's post pages, {blog address}/p/{postid}.html (the blog address as
// getUsersBlogs gave it, else on the configured service), logged as unconfirmed.
struct WebSubmit_cnblogs final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;

    // What 博客园's faults say of the account, for Check and Post alike. blogger.getUsersBlogs
    // (the login that Check makes and Post makes without a cached blog) refuses nothing but
    // the login name and token (BadCredentials); a blog 博客园 has barred from MetaWeblog
    // answers fault 500 "! Metaweblog not working for your blog" (Blocked), as its support
    // says of restricted accounts. Faults of other calls carry no documented meaning (code 0
    // covers a bad token and bad input alike).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_cnblogs();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The blog's newest posts (metaWeblog.getRecentPosts) searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
};

} // namespace Harbek::WebSubmit
