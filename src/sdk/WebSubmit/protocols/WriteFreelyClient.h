#pragma once

#include "sdk/WebSubmit/protocols/JsonApi.h"

#include <QJsonArray>

namespace Harbek::WebSubmit {

// The WriteFreely API (Write.as and any WriteFreely instance) below `{root}/api`. Every
// answer is wrapped: {"code", "data"} on success, {"code", "error_msg"} on failure.
class WriteFreelyClient final
{
public:
    // `root`: the instance's address (https://write.as); `secrets` are masked in messages.
    WriteFreelyClient(const QString &serviceName, QUrl root, const QStringList &secrets);

    // POST /api/auth/login: the access token. A refusal (401 wrong password, 404 no such
    // user, 429 a second login within seconds) is a ServiceFault.
    QString logIn(const QString &alias, const QString &password) const;

    // POST /api/collections/{collection}/posts, or /api/posts when `collection` is empty (a
    // post of the account that belongs to no blog). The post's public URL: `data.url`, else
    // the collection's url + slug, else {root}/{id}; empty when the answer shows a post
    // (its id) but none of these.
    QString publish(const QString &token, const QString &collection, const QString &title, const QString &body) const;

    // GET /api/me/posts: every post of the account, in blogs or outside any (the service
    // sends them all at once, newest first).
    QJsonArray myPosts(const QString &token) const;

    // A post's public URL as the service shows the post: its `url`, else the collection's
    // url + slug, else, for a post outside any collection, {root}/{id}; empty when the post
    // shows none of these (no address is guessed).
    QString postUrl(const QJsonObject &post, bool outsideCollections) const;
    // GET /api/me/collections: the aliases of the blogs the token's user owns.
    QStringList collections(const QString &token) const;

    // A refusal that says the token is no longer good (logged out, revoked).
    static bool tokenRefused(const ServiceFault &fault);

private:
    QUrl m_root;
    JsonApi m_api;
};

} // namespace Harbek::WebSubmit
