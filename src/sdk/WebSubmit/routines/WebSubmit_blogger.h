#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/auth/GoogleOAuth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

class SiteConfig;

// Blogger over the Blogger API v3 with OAuth 2.0. Login name: the blog id, or the blog's
// address (example.blogspot.com, a custom domain, a pasted https://... address), whose id is
// looked up once with blogs/byurl and kept in the login cache. Password: the refresh token
// that the desktop authorisation of the site settings dialog stored.
//
// Each post exchanges the refresh token for an access token unless the login cache holds
// one that has not expired (and came from this refresh token); an access token the API
// answers with 401 is replaced once per post. The post goes out with posts.insert (title,
// HTML content, labels) and its URL is the Posts resource's `url`. The program's Google
// OAuth client (client_id, client_secret) comes from `sites.ini` [blogger].
struct WebSubmit_blogger final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    // The names of the client credentials in `sites.ini` [blogger].
    static const QString ClientIdName;
    static const QString ClientSecretName;

    static constexpr int FindPageSize = 20;

    static OAuthClient Client(const SiteConfig &config);
    // Keeps the access token that an authorisation just brought for `userName`, so that the
    // account's first post needs no exchange.
    static void RememberAccessToken(const QString &userName, const QString &refreshToken,
        const GoogleOAuth::Tokens &tokens, const GoogleOAuth::Endpoints &endpoints);

    // What Blogger's refusals say of the account, for Check and Post alike. Google documents
    // invalid_grant from its token endpoint for a refresh token it no longer honours and 401
    // for a token the API refuses (BadCredentials), and 403 for a request the account may
    // not make or a quota (NoPermission). Blogger documents a blog's status (LIVE, DELETED:
    // Check reads it) but not how a blog it has locked as spam answers.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_blogger();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The blog's posts published since the post was marked sending, searched for it.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;
};

} // namespace Harbek::WebSubmit
