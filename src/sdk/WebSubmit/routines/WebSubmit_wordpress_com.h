#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// WordPress.com over the WordPress XML-RPC API. Login name: the username or e-mail, or
// `username|example.wordpress.com` to pick one of the account's sites (else the primary
// one); password: the account password or an application password. The site's endpoint
// and blog id come from wp.getUsersBlogs at the discovery endpoint and are kept in the
// login cache, with the site's default comment and ping settings (wp.getOptions, read with
// the first post after a discovery: wp.newPost would otherwise close comments); the post
// goes out with wp.newPost (published, tags as terms_names.post_tag, those settings) and
// its URL is wp.getPost's `link`.
struct WebSubmit_wordpress_com final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;

    // What WordPress's faults say of the account, for Check and Post alike. WordPress
    // documents fault 403 "Incorrect username or password." for a login it refuses, in the
    // site's language (BadCredentials, by the code); its other 403s are a post type, format
    // or term id this routine never sends. 401 covers capabilities and also term names, so
    // it is no account state; 405 is XML-RPC switched off for the site. Neither WordPress
    // nor WordPress.com documents a fault for a suspended account or site.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_wordpress_com();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The account's newest posts (wp.getPosts) searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;
};

} // namespace Harbek::WebSubmit
