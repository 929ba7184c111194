/*
 * Talks to a blog in three XML-RPC dialects: wp, metaWeblog and blogger. The parameters are
 * positional, and name and password go along with every call, so their order in each list is part
 * of the protocol. The public methods assemble the parameters, the endpoint makes the call, and
 * readBlogs, readId, readStruct or structsOf check the shape of the answer, raising PostError with
 * the service and method named. The two methods that make a post use callCreating, the reading
 * ones use call.
 */
#include "sdk/WebSubmit/protocols/WordPressClient.h"

#include "sdk/WebSubmit/protocols/XmlRpc.h"

namespace Harbek::WebSubmit {

namespace {

// Accepts a real boolean, or a value whose trimmed text is 1 or true in upper or lower case. Other
// text, "yes" or an empty string included, counts as false.
bool flag(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = XmlRpc::text(v).trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
}

} // namespace

WordPressClient::WordPressClient(XmlRpcEndpoint endpoint, QString username, QString password)
    : m_endpoint(std::move(endpoint))
    , m_username(std::move(username))
    , m_password(std::move(password))
{ }

// Shared by the wp and blogger calls, whose answers have the same members; method serves only for
// the error message.
QList<BlogInfo> WordPressClient::readBlogs(const QVariant &value, const QString &method) const
{
    if (value.typeId() != QMetaType::QVariantList)
        throw PostError(QStringLiteral("%1 对 %2 的回应不是站点列表").arg(m_endpoint.serviceName(), method));
    QList<BlogInfo> blogs;
    for (const QVariant &item : value.toList()) {
        // An item that is not a struct is skipped, so the result can be shorter than the answer,
        // or empty, without an error.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        BlogInfo blog;
        blog.blogId = XmlRpc::text(XmlRpc::member(item, QStringLiteral("blogid")));
        blog.url = XmlRpc::text(XmlRpc::member(item, QStringLiteral("url")));
        blog.name = XmlRpc::text(XmlRpc::member(item, QStringLiteral("blogName")));
        blog.xmlrpc = XmlRpc::text(XmlRpc::member(item, QStringLiteral("xmlrpc")));
        blog.isPrimary = flag(XmlRpc::member(item, QStringLiteral("isPrimary")));
        blog.isAdmin = flag(XmlRpc::member(item, QStringLiteral("isAdmin")));
        blogs.append(blog);
    }
    return blogs;
}

// Takes the id as text, so callers handle one type whichever way the server sent it.
QString WordPressClient::readId(const QVariant &value, const QString &method) const
{
    const QString id = XmlRpc::text(value).trimmed();
    // Zero is refused like an empty answer, since post ids start at 1; a caller can count on a
    // returned id naming a post.
    if (id.isEmpty() || id == QLatin1String("0"))
        throw PostError(QStringLiteral("%1 对 %2 的回应里没有文章编号").arg(m_endpoint.serviceName(), method));
    return id;
}

QVariantMap WordPressClient::readStruct(const QVariant &value, const QString &method) const
{
    // The type is checked first because toMap would turn any other type into an empty map, and a
    // wrong answer would look like a struct without members.
    if (value.typeId() != QMetaType::QVariantMap)
        throw PostError(QStringLiteral("%1 对 %2 的回应不是结构体").arg(m_endpoint.serviceName(), method));
    return value.toMap();
}

QList<BlogInfo> WordPressClient::getUsersBlogs() const
{
    const QString method = QStringLiteral("wp.getUsersBlogs");
    return readBlogs(m_endpoint.call(method, { m_username, m_password }), method);
}

QString WordPressClient::newPost(int blogId, const PostContent &post) const
{
    QVariantMap content;
    content.insert(QStringLiteral("post_type"), QStringLiteral("post"));
    content.insert(QStringLiteral("post_status"), QStringLiteral("publish")); // the API's default is draft
    content.insert(QStringLiteral("post_title"), post.title);
    content.insert(QStringLiteral("post_content"), post.html);
    if (!post.tags.isEmpty()) {
        QVariantMap terms;
        // terms_names takes tag names instead of term ids, grouped by taxonomy, with post_tag as
        // the one for tags.
        terms.insert(QStringLiteral("post_tag"), post.tags);
        content.insert(QStringLiteral("terms_names"), terms);
    }
    // An empty status is not sent, which leaves comments, and likewise pings below, to the blog's
    // own default.
    if (!post.commentStatus.isEmpty())
        content.insert(QStringLiteral("comment_status"), post.commentStatus);
    if (!post.pingStatus.isEmpty())
        content.insert(QStringLiteral("ping_status"), post.pingStatus);
    const QString method = QStringLiteral("wp.newPost");
    return readId(m_endpoint.callCreating(method, { blogId, m_username, m_password, content }), method);
}

QVariantMap WordPressClient::getPost(int blogId, const QString &postId, const QStringList &fields) const
{
    const QString method = QStringLiteral("wp.getPost");
    // post_id is an int in WordPress's signature.
    bool numeric = false;
    const int id = postId.toInt(&numeric);
    // "42" goes out as the integer 42. Text that is no number, or one too large for an int such as
    // 3000000000, goes out unchanged as a string.
    const QVariant idValue = numeric ? QVariant(id) : QVariant(postId);
    return readStruct(m_endpoint.call(method, { blogId, m_username, m_password, idValue, fields }), method);
}

namespace {

// Checks the list answers of both dialects. The answer must be a list, which may be empty; items
// that are not structs are left out, so the count may fall below the number asked for.
QList<QVariantMap> structsOf(const QVariant &value, const XmlRpcEndpoint &endpoint, const QString &method)
{
    if (value.metaType().id() != QMetaType::QVariantList)
        throw PostError(QStringLiteral("%1 对 %2 的回应不是文章列表").arg(endpoint.serviceName(), method));
    QList<QVariantMap> posts;
    for (const QVariant &item : value.toList()) {
        if (item.metaType().id() == QMetaType::QVariantMap)
            posts << item.toMap();
    }
    return posts;
}

} // namespace

QList<QVariantMap> WordPressClient::metaWeblogGetRecentPosts(const QString &blogId, int number) const
{
    const QString method = QStringLiteral("metaWeblog.getRecentPosts");
    return structsOf(m_endpoint.call(method, { blogId, m_username, m_password, number }), m_endpoint, method);
}

// Sets the sort order explicitly, newest first, so that number cuts off the oldest posts. The
// filter names no status, but post_status is among the requested fields, so the caller can tell
// published posts from others.
QList<QVariantMap> WordPressClient::getPosts(int blogId, int number) const
{
    const QString method = QStringLiteral("wp.getPosts");
    QVariantMap filter;
    filter.insert(QStringLiteral("post_type"), QStringLiteral("post"));
    filter.insert(QStringLiteral("number"), number);
    filter.insert(QStringLiteral("orderby"), QStringLiteral("post_date"));
    filter.insert(QStringLiteral("order"), QStringLiteral("DESC"));
    const QStringList fields { QStringLiteral("post_title"), QStringLiteral("post_content"),
        QStringLiteral("post_date_gmt"), QStringLiteral("link"), QStringLiteral("post_status") };
    return structsOf(m_endpoint.call(method, { blogId, m_username, m_password, filter, fields }), m_endpoint, method);
}

QMap<QString, QString> WordPressClient::getOptions(int blogId, const QStringList &names) const
{
    const QString method = QStringLiteral("wp.getOptions");
    const QVariantMap options = readStruct(m_endpoint.call(method, { blogId, m_username, m_password, names }), method);
    QMap<QString, QString> values;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        // Each option is {desc, readonly, value}.
        const QVariant value = it.value().toMap().value(QStringLiteral("value"));
        // An option without a value, or one that is not a struct, gets no key in the result.
        // Callers can thus tell it from an option whose value is empty.
        if (value.isValid())
            values.insert(it.key(), XmlRpc::text(value));
    }
    return values;
}

QList<BlogInfo> WordPressClient::bloggerGetUsersBlogs() const
{
    const QString method = QStringLiteral("blogger.getUsersBlogs");
    // The first position belongs to the Blogger API's application key. It has to be filled even
    // though there is none, or name and password would move into the wrong places.
    return readBlogs(m_endpoint.call(method, { QString(), m_username, m_password }), method);
}

// The older counterpart of newPost: the blog id is a string, and the publish flag, sent as the
// last parameter, decides between a public post and a draft.
QString WordPressClient::metaWeblogNewPost(const QString &blogId, const PostContent &post, bool publish) const
{
    QVariantMap content;
    content.insert(QStringLiteral("title"), post.title);
    content.insert(QStringLiteral("description"), post.html);
    content.insert(QStringLiteral("categories"), QVariantList());
    // Keywords travel as one string, unlike the list newPost sends: the tags red and blue become
    // "red,blue".
    if (!post.tags.isEmpty())
        content.insert(QStringLiteral("mt_keywords"), post.tags.join(QLatin1Char(',')));
    const QString method = QStringLiteral("metaWeblog.newPost");
    return readId(m_endpoint.callCreating(method, { blogId, m_username, m_password, content, publish }), method);
}

// The post id comes first and no blog id is sent, unlike getPost. The id stays a string here.
QVariantMap WordPressClient::metaWeblogGetPost(const QString &postId) const
{
    const QString method = QStringLiteral("metaWeblog.getPost");
    return readStruct(m_endpoint.call(method, { postId, m_username, m_password }), method);
}

} // namespace Harbek::WebSubmit
