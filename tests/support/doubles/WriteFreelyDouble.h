#pragma once

#include "support/doubles/ApiDouble.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QStringList>

#include <chrono>

namespace Doubles {

// The WriteFreely API as Write.as serves it below /api: login (alias + password, 401
// "Incorrect password.", 404 unknown user, 429 a second login of the same alias within 3
// seconds), posts into a collection the token's user owns (401 "Invalid access token.",
// 403 someone else's collection, 404 unknown collection, 403 "Account is silenced." for a
// silenced user, before anything else) and posts outside any collection.
// Every answer is wrapped as {"code", "data"} or {"code", "error_msg"}; tags are the
// #hashtags of the body, as the service extracts them. GET /api/me/posts (a valid token)
// lists every post of the token's user at once, newest first, each with id, slug, created
// (RFC 3339), title, body, tags and, for a post in a collection, the collection (alias,
// title, url); a post carries no url of its own there. Like the service, the double answers
// that list from a cache: what it sent a user's list within the last 4 seconds is sent again,
// so a post made just now may be missing from it. The double keeps the service's time on
// Helper::Clock: under a test's clock, a routine's wait for the cache ages the cache as much.
class WriteFreelyDouble final : public ApiDouble
{
public:
    struct Post
    {
        QString owner;
        QString collection; // empty: no collection
        QString id;
        QString title;
        QString body;
        QStringList tags;
        QString url;
        QDateTime created; // UTC
    };

    WriteFreelyDouble();
    ~WriteFreelyDouble() override;

    // A user whose collections are its alias and `moreCollections`.
    void addUser(const QString &alias, const QString &password, const QStringList &moreCollections = QStringList());
    // Logs every session out: the tokens handed out so far stop working.
    void revokeTokens();
    // Tokens are handed out but never accepted.
    void setRefuseTokens(bool refuse);
    // How soon after a login the same alias may log in again (the service: 3 seconds).
    void setLoginInterval(std::chrono::milliseconds interval);
    // Post answers leave out `url`, as the older Write.as documentation shows them.
    void setOmitPostUrl(bool omit);
    // The instance's moderators silenced the user: as WriteFreely does, its new posts are
    // refused with 403 "Account is silenced.", while its login and its blog list still work.
    void silence(const QString &alias);

    int logins() const;
    QList<Post> posts() const;
    static QStringList extractTags(const QString &body);

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;
    void myCollections(const httplib::Request &request, httplib::Response &response);

private:
    struct User
    {
        QString password;
        QStringList collections;
        QDateTime lastLogin {}; // UTC
        bool loggedIn = false;
        bool silenced = false;
    };

    QMap<QString, User> m_users;
    QMap<QString, QString> m_tokens; // token -> alias
    bool m_refuseTokens = false;
    std::chrono::milliseconds m_loginInterval { 3000 };
    bool m_omitPostUrl = false;
    int m_logins = 0;
    int m_nextPost = 1;
    QList<Post> m_posts;
    QMap<QString, std::pair<QDateTime, QJsonArray>> m_listCache; // by owner, when it was read (UTC)

    void logIn(const httplib::Request &request, httplib::Response &response);
    void createPost(const httplib::Request &request, httplib::Response &response, const QString &collection);
    void listPosts(const httplib::Request &request, httplib::Response &response);
    // The alias of the request's token; empty (after answering 401) when it is none.
    QString tokenOwner(const httplib::Request &request, httplib::Response &response);
};

} // namespace Doubles
