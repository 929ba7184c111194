#pragma once

#include "support/doubles/HttpDouble.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

namespace Doubles {

// Google's OAuth 2.0 endpoints for an installed app and the Blogger API v3, on one double
// (the paths Google serves them under):
//   GET  /o/oauth2/v2/auth             the consent page: checks the client, the scope, a
//                                      loopback redirect_uri and an S256 code_challenge;
//                                      302 back with code and state (or error=access_denied)
//   POST /token                        authorization_code (checks client secret, code,
//                                      redirect_uri and the PKCE verifier) and refresh_token
//                                      grants; Google's {"error": ...} answers
//   GET  /blogger/v3/blogs/byurl?url=  the blog at an address
//   POST /blogger/v3/blogs/{id}/posts  posts.insert, JSON, as the blog's owner
//   GET  /blogger/v3/blogs/{id}/posts  posts.list: live posts newest first; startDate and
//                                      endDate (RFC 3339, else 400), orderBy published or
//                                      updated, maxResults 1..500, fetchBodies, status
//                                      (other than live only for the owner), pageToken and
//                                      nextPageToken; `items` absent when there are none
//   GET  /blogger/v3/users/self/blogs/{id}  blogUserInfos.get: the blog and the caller's role
// API calls need `Authorization: Bearer` with a live access token, else 401 with Google's
// error object.
class GoogleDouble final : public HttpDouble
{
public:
    struct Post
    {
        QString id;
        QString blogId;
        QString account; // whose token posted it
        QString kind;
        QString title;
        QString content;
        QStringList labels;
        QString url;
        QDateTime published; // UTC
    };

    GoogleDouble(QString clientId, QString clientSecret);
    ~GoogleDouble() override;

    // A Google account's blog at `url` (https://name.blogspot.com/).
    void addBlog(const QString &account, const QString &blogId, const QString &url);
    // A refresh token of `account`, as an earlier consent left it.
    QString grantRefreshToken(const QString &account);
    // `account` may read the blog but not post to it (role READER).
    void addReader(const QString &blogId, const QString &account);
    // The blog is closed (status DELETED).
    void deleteBlog(const QString &blogId);
    void revoke(const QString &refreshToken);
    // Every access token handed out so far stops working, as after its hour.
    void expireAccessTokens();
    // Every access token, also those handed out later, is refused (a clock far off, say).
    void setRefuseAccessTokens(bool refuse);
    // expires_in of the access tokens handed out from now on.
    void setExpiresIn(int seconds);
    // Who signs in on the consent page, and whether they agree.
    void setConsent(const QString &account, bool approve);
    // The next posts.insert is answered with this Google error.
    void failNextInsert(int code, const QString &status, const QString &message);

    QList<Post> posts() const;
    // Token requests of a grant type (refresh_token, authorization_code) answered with a token.
    int tokensGranted(const QString &grantType) const;
    // The query of the last consent page request.
    QMap<QString, QString> lastConsentQuery() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;
    void userInfo(const QString &blogId, const httplib::Request &request, httplib::Response &response);

private:
    struct Blog
    {
        QString owner;
        QString id;
        QString url;
        QStringList readers;
        bool deleted = false;
    };
    struct Code
    {
        QString account;
        QString redirectUri;
        QString challenge;
        bool used = false;
    };
    struct Fault
    {
        int code = 0;
        QString status;
        QString message;
    };

    QString m_clientId;
    QString m_clientSecret;
    QList<Blog> m_blogs;
    QMap<QString, QString> m_refreshTokens; // token -> account
    QMap<QString, QString> m_accessTokens; // token -> account, live ones only
    QMap<QString, Code> m_codes;
    QMap<QString, int> m_granted;
    QMap<QString, QString> m_lastConsent;
    QList<Post> m_posts;
    QString m_consentAccount;
    bool m_approve = true;
    bool m_refuseAccess = false;
    int m_expiresIn = 3599;
    Fault m_nextInsertFault;
    int m_serial = 0;

    void consent(const httplib::Request &request, httplib::Response &response);
    void token(const httplib::Request &request, httplib::Response &response);
    // The account of the request's live access token; empty after answering 401.
    QString bearer(const httplib::Request &request, httplib::Response &response) const;
    void byUrl(const httplib::Request &request, httplib::Response &response);
    void insert(const QString &blogId, const httplib::Request &request, httplib::Response &response);
    void list(const QString &blogId, const httplib::Request &request, httplib::Response &response);
    QString mintAccessToken(const QString &account, const QString &grantType);
    QString nextToken(const char *prefix);
};

} // namespace Doubles
