#pragma once

#include "support/doubles/FormWire.h"
#include "support/doubles/HttpDouble.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace Doubles {

// Tumblr's OAuth 1.0a endpoints and the API v2 calls a text post needs, on one double:
//   POST /oauth/request_token          signed with the consumer secret; takes oauth_callback
//   GET  /oauth/authorize?oauth_token  the consent page: 302 to the callback with the
//                                      request token and oauth_verifier (none when refused)
//   GET  /oauth/access_token           signed with the request token, needs the verifier;
//                                      each request token is good for one exchange
//   POST /v2/blog/{blog}/post          legacy create (form-encoded), signed with an access token
//   GET  /v2/blog/{blog}/posts?id=     one post, by api_key
//   GET  /v2/blog/{blog}/posts         the blog's posts newest first, by api_key (and, when
//                                      the request is signed, a valid signature): `limit`
//                                      1..20 (20 unless given), `offset` from 0, else 400;
//                                      each post with title, body, post_url, timestamp
//   GET  /v2/user/info                 the token's user and blogs, signed with an access token
// Every signed request is checked as the service checks it: the HMAC-SHA1 signature over the
// method, the URL, the query, a form body and the oauth_* parameters of the Authorization
// header, the consumer key, a timestamp within five minutes and a nonce not seen before.
class TumblrDouble final : public HttpDouble
{
public:
    // How the create answer carries the new post's id.
    enum class IdForm { Number, String, IdString };

    struct Post
    {
        QString id;
        QString blog;
        QString user;
        QMap<QString, QString> fields; // the form as sent
        QString url;
        qint64 timestamp = 0; // Unix seconds
    };

    TumblrDouble(QString consumerKey, QString consumerSecret);
    ~TumblrDouble() override;

    // A Tumblr user and the names of their blogs.
    void addUser(const QString &user, const QStringList &blogs);
    // An access token pair of `user`, as an earlier consent left it: token:secret.
    QString grantAccess(const QString &user);
    void revokeAccess(const QString &token);
    // Who is signed in on the consent page, and whether they agree.
    void setConsent(const QString &user, bool approve);
    void setIdForm(IdForm form);
    // The next create is answered with this Tumblr error.
    void failNextPost(int status, const QString &msg, int code, const QString &title);
    // Reading a post back fails from now on (HTTP 500).
    void setPostLookupBroken(bool broken);

    QList<Post> posts() const;
    // Requests refused for their OAuth signature, timestamp, nonce or keys.
    int refusedSignatures() const;
    // The oauth_callback of the last request token.
    QString lastCallback() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    struct RequestToken
    {
        QString secret;
        QString callback;
        QString user; // set once consented
        QString verifier;
        bool used = false;
    };
    struct Access
    {
        QString secret;
        QString user;
    };
    struct Fault
    {
        int status = 0;
        QString msg;
        int code = 0;
        QString title;
    };

    QString m_consumerKey;
    QString m_consumerSecret;
    QMap<QString, QStringList> m_blogs; // user -> blog names
    QMap<QString, RequestToken> m_requestTokens;
    QMap<QString, Access> m_access;
    QSet<QString> m_nonces;
    QString m_consentUser;
    bool m_approve = true;
    IdForm m_idForm = IdForm::Number;
    Fault m_nextFault;
    bool m_lookupBroken = false;
    QList<Post> m_posts;
    int m_refused = 0;
    QString m_lastCallback;
    int m_serial = 0;

    // Checks the request's OAuth signature with the secret of its oauth_token (a request or
    // an access token; none when asking for a request token). Returns the oauth_*
    // parameters, or an empty map after answering 401.
    QMap<QString, QString> verify(
        const httplib::Request &request, httplib::Response &response, bool withToken, bool oauthEndpoint);
    QString tokenSecret(const QString &token) const;
    void create(const QString &blog, const httplib::Request &request, httplib::Response &response);
    void lookup(const QString &blog, const httplib::Request &request, httplib::Response &response);
    void list(const QString &blog, const FormPairs &query, httplib::Response &response);
    QString ownerOf(const QString &blog) const;
    void userInfo(const httplib::Request &request, httplib::Response &response);
    QString nextToken(const char *prefix);
};

} // namespace Doubles
