#pragma once

#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

// An account's own proxy, written as a URL: `http://`, `https://`, `socks5://` (names
// resolved here) or `socks5h://` (names resolved by the proxy), a host, a port, and
// optionally `user:password@`. Every request made for the account goes through it, loopback
// included: the operator chose this route for this account, and an account on a test double
// is tested through it as it would run.
struct AccountProxy final
{
    // The proxy of `url` (surrounding spaces ignored). Throws PostError with the operator's
    // reason for an unknown scheme, a missing host or port, or a path, query or fragment.
    static ProxySetting parse(const QString &url);
    // Whether `text` begins with one of the four schemes and "://" (any letter case, spaces
    // before it ignored): meant as a proxy, whether or not the rest is right.
    static bool looksLikeProxy(const QString &text);
    // Whether `url` parses; `why` gets the reason when it does not.
    static bool isValid(const QString &url, QString *why = nullptr);

    // scheme://host:port: what a list shows (never the user or password).
    static QString displayText(const ProxySetting &proxy);
    // The same for a stored or typed URL; empty for empty text, the text itself when it does
    // not parse (so a damaged value is seen, not hidden).
    static QString displayText(const QString &url);
    // The URL with the user and without the password: what the accounts table keeps in clear.
    static QString storedText(const ProxySetting &proxy);
    // The whole URL, password included: what travels with the account to its requests.
    static QString fullText(const ProxySetting &proxy);
    // `stored` (storedText, or a URL as typed) with `password` put back; `stored` itself when
    // it does not parse or `password` is empty.
    static QString withPassword(const QString &stored, const QString &password);

    // Every HttpClient request this thread makes while a Scope lives goes through `url` (the
    // whole text, fullText) instead of the site type's proxy; an empty `url` leaves the
    // site type's proxy in force. Scopes nest; each restores what was before it. Throws
    // PostError when `url` does not parse (nothing is then sent for the account).
    class Scope final
    {
    public:
        explicit Scope(const QString &url);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::optional<ProxySetting> m_previous;
    };
    // The proxy of this thread's innermost Scope, if one names a proxy.
    static const std::optional<ProxySetting> &current();
};

} // namespace Harbek::WebSubmit
