#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace Harbek::WebSubmit {

class PastedRedirects;

// The one-time consent that gives a Blogger or Tumblr account its long-lived credential:
// the service's page opens in the operator's browser, the operator agrees there, and the
// browser comes back to a loopback port this program listens on (LoopbackRedirect).
//
//  - Blogger: Google's installed-app flow with PKCE (S256) and state; the code is exchanged
//    for a refresh token (the password) and an access token (kept in the login cache).
//  - Tumblr: three-legged OAuth 1.0a: request token with a loopback oauth_callback, the
//    authorize page, the verifier exchanged for the access token and its secret (the
//    password is `token:secret`).
//
// Blocks until the browser comes back: run it on a worker thread, with that thread's stop
// token installed (Helper::Cancellation) so that the operator can cancel the wait. Raises
// Helper::Cancelled when stopped and PostError with the reason for every other end without a
// credential (refused in the browser, a forged or foreign redirect, the service's refusal,
// missing client settings, time out). No message carries a secret.
//
// With `pasted`, an address the operator pastes there (the browser's final address, from a
// browser on another machine) ends the wait as the browser's return would, checked the
// same way (state, the request token); whichever comes first is taken.
struct DesktopAuthorization final
{
    // Shows `url` to the operator. Called on the authorising thread; an opener that needs
    // the UI thread passes the address on to it.
    using BrowserOpener = std::function<void(const QUrl &url)>;

    static constexpr std::chrono::milliseconds DefaultTimeout { 10 * 60 * 1000 };

    // Blogger and Tumblr.
    static bool Supports(const QString &webType);
    // The credential for the account `loginName` of `webType`, to be stored as its password.
    static QString Authorize(const QString &webType, const QString &loginName, const BrowserOpener &openBrowser,
        std::chrono::milliseconds timeout = DefaultTimeout, PastedRedirects *pasted = nullptr);

    static QString Blogger(const QString &loginName, const BrowserOpener &openBrowser,
        std::chrono::milliseconds timeout, PastedRedirects *pasted = nullptr);
    static QString Tumblr(const QString &loginName, const BrowserOpener &openBrowser, std::chrono::milliseconds timeout,
        PastedRedirects *pasted = nullptr);
};

} // namespace Harbek::WebSubmit
