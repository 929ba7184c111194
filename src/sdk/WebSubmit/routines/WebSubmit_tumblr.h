#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/auth/OAuth1.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

class SiteConfig;

// Tumblr over its API v2, every request signed with OAuth 1.0a (HMAC-SHA1). Login name: the
// blog identifier (its name, its host such as name.tumblr.com or a custom domain, or a
// pasted address). Password: `oauth_token:oauth_token_secret` as the desktop authorisation
// of the site settings dialog stored it. The program's consumer key and secret come from
// `sites.ini` [tumblr].
//
// The post goes out as a legacy text post (type=text, title, HTML body, format=html, tags as
// one comma-separated text, state=published, form-encoded) to /v2/blog/{blog}/post; its URL
// is `post_url` read back with /v2/blog/{blog}/posts?id=. When that read fails the post
// still counts, under https://{blog host}/post/{id}.
struct WebSubmit_tumblr final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    // The names of the consumer credentials in `sites.ini` [tumblr].
    static const QString ConsumerKeyName;
    static const QString ConsumerSecretName;

    struct Endpoints
    {
        QUrl api; // .../v2
        QUrl requestToken;
        QUrl authorize;
        QUrl accessToken;
    };
    // Tumblr's own hosts, or, when `sites.ini` gives [tumblr] a base_url, that one address
    // in place of both api.tumblr.com and www.tumblr.com (the paths stay Tumblr's).
    static Endpoints endpoints(const SiteConfig &config);
    static OAuthClient Client(const SiteConfig &config);

    // The blog identifier a login name stands for: a host in lower case, or the name as
    // typed; empty when it names no blog.
    static QString BlogIdentifier(const QString &loginName);

    static constexpr int FindPageSize = 20; // the most a page of /posts holds

    // What Tumblr's refusals say of the account, for Check and Post alike. Tumblr documents
    // 401 (1016 "Unable to authorize") for a token it does not take (BadCredentials); its
    // 403 subcodes are daily and queue limits, 404 a blog that does not exist, 503 posting
    // switched off for everyone. No answer for a suspended blog or account is documented.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_tumblr();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The blog's newest posts searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;
};

} // namespace Harbek::WebSubmit
