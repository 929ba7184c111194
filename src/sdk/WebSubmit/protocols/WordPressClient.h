#pragma once

#include "sdk/WebSubmit/protocols/XmlRpcEndpoint.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Harbek::WebSubmit {

// One blog of an account, as wp.getUsersBlogs / blogger.getUsersBlogs list it.
struct BlogInfo
{
    QString blogId;
    QString url;
    QString name;
    QString xmlrpc; // wp.getUsersBlogs only: the blog's own endpoint
    bool isPrimary = false;
    bool isAdmin = false;
};

struct PostContent
{
    QString title;
    QString html;
    QStringList tags;
    // wp.newPost only: "open" or "closed"; empty sends nothing (and WordPress then closes
    // comments on the post).
    QString commentStatus {};
    QString pingStatus {};
};

// The WordPress XML-RPC API and the MetaWeblog API over one endpoint. Credentials travel in
// every call, as both APIs define; the client keeps no login state. Faults raise
// ServiceFault, everything else as XmlRpcEndpoint says.
class WordPressClient final
{
public:
    WordPressClient(XmlRpcEndpoint endpoint, QString username, QString password);

    // wp.getUsersBlogs(username, password)
    QList<BlogInfo> getUsersBlogs() const;
    // wp.newPost(blog_id, username, password, content) with post_status publish, the tags
    // as terms_names.post_tag and the discussion settings given; returns the post id.
    QString newPost(int blogId, const PostContent &post) const;
    // wp.getPost(blog_id, username, password, post_id, fields)
    QVariantMap getPost(int blogId, const QString &postId, const QStringList &fields) const;
    // wp.getOptions(blog_id, username, password, names): each option's value as text; a
    // name the site does not know is absent.
    QMap<QString, QString> getOptions(int blogId, const QStringList &names) const;

    // wp.getPosts(blog_id, username, password, filter, fields): the newest `number` posts of
    // the site, any status, newest first, with title, content, GMT date and link.
    QList<QVariantMap> getPosts(int blogId, int number) const;

    // blogger.getUsersBlogs(appkey, username, password), appkey empty.
    QList<BlogInfo> bloggerGetUsersBlogs() const;
    // metaWeblog.newPost(blogid, username, password, post, publish) with the tags as
    // mt_keywords; returns the post id.
    QString metaWeblogNewPost(const QString &blogId, const PostContent &post, bool publish) const;
    // metaWeblog.getRecentPosts(blogid, username, password, numberOfPosts): the blog's newest
    // posts, newest first (title, description, dateCreated, link, postid).
    QList<QVariantMap> metaWeblogGetRecentPosts(const QString &blogId, int number) const;
    // metaWeblog.getPost(postid, username, password)
    QVariantMap metaWeblogGetPost(const QString &postId) const;

    const XmlRpcEndpoint &endpoint() const { return m_endpoint; }

private:
    XmlRpcEndpoint m_endpoint;
    QString m_username;
    QString m_password;

    QList<BlogInfo> readBlogs(const QVariant &value, const QString &method) const;
    QString readId(const QVariant &value, const QString &method) const;
    QVariantMap readStruct(const QVariant &value, const QString &method) const;
};

} // namespace Harbek::WebSubmit
