#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Service.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Ghost through the Admin API: POST {admin}/ghost/api/admin/posts/?source=html. Login name:
// the admin domain (example.ghost.io, or the admin address when Ghost runs under a path);
// password: the Admin API key of a custom integration, `id:secret`. Every request carries a
// fresh token (`Authorization: Ghost <jwt>`, HS256 over the hex-decoded secret, five
// minutes of life, audience /admin/). The HTML goes as one HTML card, so Ghost keeps it as
// written instead of converting it; published at once, tags by name. The URL is
// `posts[0].url`. `[ghost] base_url` in sites.ini replaces the address from the login name.
struct WebSubmit_ghost final : public RoutineService
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int TokenLifetime = 300; // seconds; Ghost refuses longer-lived tokens
    static constexpr int FindPageSize = 15; // Ghost's default page (at most 100)

    // The Admin API token for key `keyId` with the (decoded) `secret`, made at `now`
    // (Unix seconds).
    static QString adminToken(const QString &keyId, const QByteArray &secret, qint64 now);
    // The HTML as the one HTML card the post consists of, between Ghost's card markers.
    // Whatever the HTML holds (the body, the head and tail texts around it), nothing in it
    // can reach past the end marker or end the card early: a comment, a tag or the raw
    // text of a script or textarea it leaves open is closed (or a tag cut off left out),
    // and a comment that reads as a card marker is left out; what a reader sees stays.
    static QString htmlCard(const QString &html);

    // What Ghost's refusals say of the account, for Check and Post alike. The Admin API
    // documents {"errors": [{"message", "type", …}]} with 401 UnauthorizedError, a key or
    // token Ghost does not take (BadCredentials), and 403 NoPermissionError, an integration
    // not allowed the request (NoPermission). Nothing is documented for a suspended site or
    // staff user.
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);

    WebSubmit_ghost();

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The site's posts published since the post was marked sending, searched for it.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;
};

} // namespace Harbek::WebSubmit
