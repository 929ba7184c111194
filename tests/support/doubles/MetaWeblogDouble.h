#pragma once

#include "support/doubles/XmlRpcDouble.h"

#include <QDateTime>

#include <QMap>

namespace Doubles {

// The WordPress XML-RPC and MetaWeblog APIs as WordPress.com and 博客园 serve them.
//
// WordPress flavour: the discovery endpoint /xmlrpc.php answers wp.getUsersBlogs; each site
// has its own endpoint /sites/<host>/xmlrpc.php for wp.newPost, wp.getPost, wp.getPosts and
// wp.getOptions. Faults as WordPress gives them (403 "Incorrect username or password.", 401
// capability, 404 unknown post, -32601 unknown method); with XML-RPC switched off every
// call is fault 405 "XML-RPC services are disabled on this site." sent with HTTP status
// 405. As on a real WordPress, wp.newPost without comment_status gives a post with
// comments closed, whatever the site's default_comment_status; without ping_status the
// site's default_ping_status holds.
// cnblogs flavour: /metaweblog/<blogApp> answers blogger.getUsersBlogs, metaWeblog.newPost
// and metaWeblog.getPost, and knows no wp.* method.
//
// Every call is checked for its parameter count and wire types, and for the credentials.
class MetaWeblogDouble final : public XmlRpcDouble
{
public:
    enum class Flavor { WordPress, Cnblogs };

    struct Post
    {
        QString id;
        QString site; // WordPress: the host; cnblogs: the blogApp
        QString blogId;
        QString author;
        QString title;
        QString content;
        QStringList tags;
        QString status; // WordPress: post_status as sent; cnblogs: "publish" or "draft"
        QString link;
        QDateTime created; // UTC
        QString commentStatus; // WordPress: "open" or "closed"
        QString pingStatus;
    };

    explicit MetaWeblogDouble(Flavor flavor);
    ~MetaWeblogDouble() override;

    // WordPress: an account and its sites (the first one added is primary unless one says so).
    void addUser(const QString &username, const QString &password);
    void addSite(const QString &username, const QString &host, const QString &blogId, bool primary = false);
    // The site's discussion defaults (both "open" unless set).
    void setDiscussionDefaults(const QString &host, const QString &comments, const QString &pings);
    // XML-RPC switched off on every site (the xmlrpc_enabled filter).
    void setXmlRpcDisabled(bool disabled);
    // The site's endpoint moves, as after a rename; its old one answers 404 from now on.
    void moveSite(const QString &host);
    QString siteEndpoint(const QString &host) const;

    // cnblogs: a blog, its owner's MetaWeblog login name and access token.
    void addBlog(const QString &login, const QString &token, const QString &blogApp, const QString &blogId);
    void renumberBlog(const QString &blogApp, const QString &blogId);

    // getPost answers without link/permalink.
    void setOmitLinks(bool omit);
    // cnblogs: blogger.getUsersBlogs lists the blog without its url.
    void setOmitBlogUrl(bool omit);
    // cnblogs: the blog is barred from MetaWeblog, as cnblogs bars restricted accounts: every
    // call after a good login is the fault 500 "! Metaweblog not working for your blog".
    void setBarred(bool barred);
    QList<Post> posts() const;

protected:
    bool serves(const QString &path) const override;
    WireValue answer(const QString &path, const WireCall &call, const httplib::Request &request) override;

private:
    struct Site
    {
        QString owner;
        QString host;
        QString blogId;
        bool primary = false;
        QString path;
        QString defaultComments = QStringLiteral("open");
        QString defaultPings = QStringLiteral("open");
    };
    struct Blog
    {
        QString login;
        QString token;
        QString blogApp;
        QString blogId;
    };

    Flavor m_flavor;
    QMap<QString, QString> m_passwords; // WordPress user -> password
    QList<Site> m_sites;
    QList<Blog> m_blogs;
    QList<Post> m_posts;
    bool m_omitLinks = false;
    bool m_omitBlogUrl = false;
    bool m_barred = false;
    bool m_disabled = false;
    int m_moves = 0;

    WireValue answerWordPress(const QString &path, const WireCall &call);
    WireValue answerCnblogs(const QString &path, const WireCall &call);
    void checkWordPressLogin(const WireValue &user, const WireValue &password) const;
    const Site *siteAt(const QString &path) const;
    Blog *blogAt(const QString &path);
};

} // namespace Doubles
