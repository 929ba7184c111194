#pragma once

#include "sdk/WebSubmit/auth/OAuthSupport.h"

#include <QString>
#include <QUrl>

namespace Harbek::WebSubmit {

class SiteConfig;

// Google's OAuth 2.0 for an installed (desktop) app, as Blogger needs it: the consent in
// the system browser with PKCE (S256) and a loopback redirect, the code exchange, and the
// exchange of the long-lived refresh token for short-lived access tokens.
struct GoogleOAuth final
{
    static const QString Scope; // https://www.googleapis.com/auth/blogger

    struct Endpoints
    {
        QUrl authorize;
        QUrl token;
        QUrl api; // the Blogger API v3 root, .../blogger/v3
    };
    // Google's own hosts, or, when `sites.ini` gives [blogger] a base_url, that one address
    // in place of every host (the paths stay Google's): a test double serves them all.
    static Endpoints endpoints(const SiteConfig &config);

    struct Tokens
    {
        QString accessToken;
        qint64 expiresAt = 0; // seconds since the epoch
        QString refreshToken; // the code exchange only
    };

    // grant_type=refresh_token. Google's error answer (invalid_grant for a revoked or
    // expired refresh token, invalid_client, ...) raises ServiceFault with its error code
    // and description; another failed status raises HttpStatusError, a success without a
    // token PostError.
    static Tokens refresh(const Endpoints &endpoints, const OAuthClient &client, const QString &refreshToken);
    // grant_type=authorization_code with the PKCE verifier; the same failures. A response
    // without a refresh token is a PostError: the account could not post with it.
    static Tokens exchangeCode(const Endpoints &endpoints, const OAuthClient &client, const QString &code,
        const QString &verifier, const QUrl &redirectUri);

    // RFC 7636: a verifier of 86 characters and its S256 challenge.
    struct Pkce
    {
        QString verifier;
        QString challenge;
        static Pkce create();
        static QString challengeOf(const QString &verifier);
    };

    static QUrl authorizationUrl(const Endpoints &endpoints, const OAuthClient &client, const QUrl &redirectUri,
        const Pkce &pkce, const QString &state);
};

} // namespace Harbek::WebSubmit
