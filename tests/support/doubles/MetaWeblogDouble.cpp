/*
 * Answers blog-posting XML-RPC calls from memory in one of two flavors, WordPress or cnblogs,
 * chosen at construction. Tests first register users with sites, or blogs with tokens, and may
 * switch on odd behaviour through the setters. For a request, serves() decides whether the path is
 * known, and answer() passes the call to the flavor's method, which checks parameters, then login,
 * then the target, and throws a Fault on the first failure. New posts of both flavors go into
 * m_posts, which the listing calls and posts() read back. The setters and public getters lock
 * m_mutex; serves(), answer() and their helpers take no lock themselves.
 */
#include "support/doubles/MetaWeblogDouble.h"

#include "sdk/Helper/Clock.h"

namespace Doubles {

namespace {

using T = WireValue::Type;

// Checks the exact number of parameters and then each type in order. It has to run before a method
// indexes call.params, since those accesses have no bounds check of their own. Methods with
// optional parameters do the same test by hand. The fault counts from 1, so a wrong params[2] is
// reported as parameter 3.
void requireTypes(const WireCall &call, std::initializer_list<T> types)
{
    if (call.params.size() != qsizetype(types.size()))
        throw Fault { QStringLiteral("-32602"),
            QStringLiteral("server error. wrong number of method parameters (%1 for %2)")
                .arg(call.params.size())
                .arg(types.size()) };
    qsizetype i = 0;
    for (const T t : types) {
        if (call.params.at(i).type != t)
            throw Fault { QStringLiteral("-32602"),
                QStringLiteral("server error. invalid method parameters: parameter %1 has the wrong type").arg(i + 1) };
        ++i;
    }
}

// Only builds the fault; the caller throws it after no method name has matched.
Fault unknownMethod(const QString &method)
{
    return { QStringLiteral("-32601"),
        QStringLiteral("server error. requested method %1 does not exist.").arg(method) };
}

} // namespace

MetaWeblogDouble::MetaWeblogDouble(Flavor flavor)
    : m_flavor(flavor)
{ }

MetaWeblogDouble::~MetaWeblogDouble()
{
    // Called here and not left to a base class, because the members and the serves/answer
    // overrides of this class are gone once this destructor has ended.
    stop();
}

void MetaWeblogDouble::addUser(const QString &username, const QString &password)
{
    std::lock_guard lock(m_mutex);
    // Adding the same name again replaces its password.
    m_passwords.insert(username, password);
}

// Keeps one primary site per owner. The first site becomes primary even when not asked to: adding
// a (false), b (true) and c (false) makes a primary, then moves the mark to b, and leaves c
// without it. Sites of other owners are not touched.
void MetaWeblogDouble::addSite(const QString &username, const QString &host, const QString &blogId, bool primary)
{
    std::lock_guard lock(m_mutex);
    bool hasPrimary = false;
    for (const Site &s : m_sites)
        hasPrimary = hasPrimary || (s.owner == username && s.primary);
    if (primary) {
        for (Site &s : m_sites) {
            if (s.owner == username)
                s.primary = false;
        }
    }
    Site site;
    site.owner = username;
    site.host = host;
    site.blogId = blogId;
    site.primary = primary || !hasPrimary;
    // The path is the site's identity for later calls: siteAt finds the site by it, not by the
    // blog id a client sends.
    site.path = QStringLiteral("/sites/%1/xmlrpc.php").arg(host);
    m_sites.append(site);
}

// Changes sites already added and does nothing for an unknown host. wp.getOptions reports both
// values, but wp.newPost falls back only on the ping default.
void MetaWeblogDouble::setDiscussionDefaults(const QString &host, const QString &comments, const QString &pings)
{
    std::lock_guard lock(m_mutex);
    for (Site &s : m_sites) {
        if (s.host == host) {
            s.defaultComments = comments;
            s.defaultPings = pings;
        }
    }
}

void MetaWeblogDouble::setXmlRpcDisabled(bool disabled)
{
    std::lock_guard lock(m_mutex);
    // Read by the WordPress flavor only, where it comes before the login check.
    m_disabled = disabled;
}

// Gives the site a new address, such as /sites/<host>-1/xmlrpc.php and then -2 after another move.
// The old path no longer matches in siteAt, so a client has to learn the new one from
// wp.getUsersBlogs. The posts stay with the site, as they are tied to its host.
void MetaWeblogDouble::moveSite(const QString &host)
{
    std::lock_guard lock(m_mutex);
    for (Site &s : m_sites) {
        if (s.host == host)
            s.path = QStringLiteral("/sites/%1-%2/xmlrpc.php").arg(host).arg(++m_moves);
    }
}

// Returns the current address, so a value fetched before moveSite is out of date after it. An
// unknown host gives an empty string.
QString MetaWeblogDouble::siteEndpoint(const QString &host) const
{
    std::lock_guard lock(m_mutex);
    for (const Site &s : m_sites) {
        if (s.host == host)
            return baseUrl() + s.path;
    }
    return QString();
}

void MetaWeblogDouble::addBlog(
    const QString &login, const QString &token, const QString &blogApp, const QString &blogId)
{
    std::lock_guard lock(m_mutex);
    // No check for duplicates: with two blogs of the same blogApp, blogAt finds the one added
    // first.
    m_blogs.append({ login, token, blogApp, blogId });
}

// Changes the id while the blog's address stays the same. New posts and recent-post listings sent
// with the old id then fail, until the client reads the new id from blogger.getUsersBlogs. Earlier
// posts remain reachable, because they are matched by blogApp; their own blogId keeps the old
// value.
void MetaWeblogDouble::renumberBlog(const QString &blogApp, const QString &blogId)
{
    std::lock_guard lock(m_mutex);
    for (Blog &b : m_blogs) {
        if (b.blogApp == blogApp)
            b.blogId = blogId;
    }
}

// Affects the single-post calls of both flavors, wp.getPost and metaWeblog.getPost. The lists from
// wp.getPosts and metaWeblog.getRecentPosts still carry links.
void MetaWeblogDouble::setOmitLinks(bool omit)
{
    std::lock_guard lock(m_mutex);
    m_omitLinks = omit;
}

void MetaWeblogDouble::setOmitBlogUrl(bool omit)
{
    std::lock_guard lock(m_mutex);
    // Leaves the url out of the cnblogs blog list; the WordPress list is not affected.
    m_omitBlogUrl = omit;
}

void MetaWeblogDouble::setBarred(bool barred)
{
    std::lock_guard lock(m_mutex);
    // Used by the cnblogs flavor only, and only after the login has matched.
    m_barred = barred;
}

QList<MetaWeblogDouble::Post> MetaWeblogDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

// Compares the whole path and returns null when no site has it. The pointer leads into m_sites, so
// it must not be kept across a change to that list.
const MetaWeblogDouble::Site *MetaWeblogDouble::siteAt(const QString &path) const
{
    for (const Site &s : m_sites) {
        if (s.path == path)
            return &s;
    }
    return nullptr;
}

// Matches /metaweblog/<blogApp> exactly, or returns null. The pointer leads into m_blogs and is
// subject to its changes.
MetaWeblogDouble::Blog *MetaWeblogDouble::blogAt(const QString &path)
{
    for (Blog &b : m_blogs) {
        if (path == QStringLiteral("/metaweblog/") + b.blogApp)
            return &b;
    }
    return nullptr;
}

bool MetaWeblogDouble::serves(const QString &path) const
{
    // /xmlrpc.php is served without belonging to a site. siteAt gives null for it, so
    // wp.getUsersBlogs works there, while calls that need a site end in a fault.
    if (m_flavor == Flavor::WordPress)
        return path == QLatin1String("/xmlrpc.php") || siteAt(path);
    // blogAt is not const because it hands out a mutable blog. Here the result is only compared
    // with null, so nothing changes through the cast.
    return const_cast<MetaWeblogDouble *>(this)->blogAt(path) != nullptr;
}

WireValue MetaWeblogDouble::answer(const QString &path, const WireCall &call, const httplib::Request &)
{
    return m_flavor == Flavor::WordPress ? answerWordPress(path, call) : answerCnblogs(path, call);
}

void MetaWeblogDouble::checkWordPressLogin(const WireValue &user, const WireValue &password) const
{
    // The name is looked up first because value() gives an empty string for an unknown user, which
    // an empty password would otherwise match.
    if (!m_passwords.contains(user.scalar) || m_passwords.value(user.scalar) != password.scalar)
        throw Fault { QStringLiteral("403"), QStringLiteral("Incorrect username or password.") };
}

WireValue MetaWeblogDouble::answerWordPress(const QString &path, const WireCall &call)
{
    if (m_disabled)
        throw Fault { QStringLiteral("405"), QStringLiteral("XML-RPC services are disabled on this site."), false,
            405 };
    // May be null, so the branches below must test it before using it.
    const Site *site = siteAt(path);
    if (call.method == QLatin1String("wp.getUsersBlogs")) {
        requireTypes(call, { T::String, T::String });
        checkWordPressLogin(call.params[0], call.params[1]);
        QList<WireValue> blogs;
        // Lists the sites of the user who logged in, whichever path the call came on. A user
        // without sites gets an empty array and no fault.
        for (const Site &s : m_sites) {
            if (s.owner != call.params[0].scalar)
                continue;
            blogs << WireValue::structure({
                { QStringLiteral("isAdmin"), WireValue::boolean(true) },
                { QStringLiteral("isPrimary"), WireValue::boolean(s.primary) },
                { QStringLiteral("url"), WireValue::string(QStringLiteral("https://%1/").arg(s.host)) },
                // A digit-only id, sent the way a type-guessing server might: as an int.
                { QStringLiteral("blogid"), WireValue::integer(s.blogId.toLongLong()) },
                { QStringLiteral("blogName"), WireValue::string(s.host) },
                { QStringLiteral("xmlrpc"), WireValue::string(baseUrl() + s.path) },
            });
        }
        return WireValue::array(blogs);
    }
    if (call.method == QLatin1String("wp.newPost")) {
        // The blog id must be an int, the type wp.getUsersBlogs sends it as. Its value is not
        // compared with the site's, since the path alone picks the site; it is stored in the post
        // as sent, so a test can look at it.
        requireTypes(call, { T::Int, T::String, T::String, T::Struct });
        checkWordPressLogin(call.params[1], call.params[2]);
        if (!site)
            throw Fault { QStringLiteral("404"), QStringLiteral("Invalid blog.") };
        // A valid login is not enough: the user must own the site behind this path. The login is
        // checked first, so a wrong password gives 403 even on a path without a site.
        if (site->owner != call.params[1].scalar)
            throw Fault { QStringLiteral("401"),
                QStringLiteral("Sorry, you are not allowed to publish posts on this site.") };
        const WireValue &content = call.params[3];
        for (const QString &name : { QStringLiteral("post_type"), QStringLiteral("post_status"),
                 QStringLiteral("post_title"), QStringLiteral("post_content") }) {
            // The four fields are optional here, but one that is present must be a string.
            if (content.has(name) && !content.member(name).is(T::String))
                throw Fault { QStringLiteral("-32602"), QStringLiteral("%1 must be a string").arg(name) };
        }
        if (content.has(QStringLiteral("post_type"))
            && content.member(QStringLiteral("post_type")).scalar != QLatin1String("post"))
            throw Fault { QStringLiteral("403"), QStringLiteral("Invalid post type.") };
        QStringList tags;
        if (content.has(QStringLiteral("terms_names"))) {
            const WireValue terms = content.member(QStringLiteral("terms_names"));
            if (!terms.is(T::Struct))
                throw Fault { QStringLiteral("-32602"), QStringLiteral("terms_names must be a struct") };
            for (auto it = terms.members.cbegin(); it != terms.members.cend(); ++it) {
                if (it.key() != QLatin1String("post_tag") && it.key() != QLatin1String("category"))
                    throw Fault { QStringLiteral("401"),
                        QStringLiteral("Sorry, one of the given taxonomies is not supported by the post type.") };
                if (!it.value().is(T::Array))
                    throw Fault { QStringLiteral("-32602"), QStringLiteral("terms_names members are arrays") };
                for (const WireValue &name : it.value().items) {
                    if (!name.is(T::String))
                        throw Fault { QStringLiteral("-32602"), QStringLiteral("term names are strings") };
                    // Category names go through the same checks as tags but are not kept in the
                    // post.
                    if (it.key() == QLatin1String("post_tag"))
                        tags << name.scalar;
                }
            }
        }
        Post post;
        // Ids follow from the number of stored posts: the first is 1000, the next 1001, across the
        // sites together. This stays unique as long as posts are only appended; removing one would
        // let an id come up twice.
        post.id = QString::number(1000 + m_posts.size());
        post.site = site->host;
        post.blogId = call.params[0].scalar;
        post.author = call.params[1].scalar;
        post.title = content.member(QStringLiteral("post_title")).scalar;
        post.content = content.member(QStringLiteral("post_content")).scalar;
        post.tags = tags;
        // WordPress's default: a post that does not ask to be published stays a draft.
        post.status = content.has(QStringLiteral("post_status")) ? content.member(QStringLiteral("post_status")).scalar
                                                                 : QStringLiteral("draft");
        post.link = QStringLiteral("https://%1/archives/%2").arg(site->host, post.id);
        post.created = Harbek::Helper::Clock::currentDateTimeUtc();
        // wp.newPost leaves comments closed unless it is told otherwise (WordPress 6.1,
        // observed); pings follow the site's default. Values other than open/closed are
        // ignored, as WordPress ignores them.
        auto discussion = [&content](const QString &name, const QString &fallback) {
            const QString value = content.member(name).scalar;
            return value == QLatin1String("open") || value == QLatin1String("closed") ? value : fallback;
        };
        post.commentStatus = discussion(QStringLiteral("comment_status"), QStringLiteral("closed"));
        post.pingStatus = discussion(QStringLiteral("ping_status"), site->defaultPings);
        m_posts.append(post);
        return WireValue::string(post.id);
    }
    if (call.method == QLatin1String("wp.getPosts")) {
        // wp.getPosts(blog_id, username, password[, filter[, fields]]): the site's posts, newest
        // first, `number` of them (WordPress's default 10); dates as dateTime.iso8601, GMT.
        if (call.params.size() < 3 || call.params.size() > 5)
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. wrong number of method parameters") };
        if (!call.params[0].is(T::Int) || !call.params[1].is(T::String) || !call.params[2].is(T::String)
            || (call.params.size() >= 4 && !call.params[3].is(T::Struct))
            || (call.params.size() == 5 && !call.params[4].is(T::Array)))
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. invalid method parameters") };
        checkWordPressLogin(call.params[1], call.params[2]);
        if (!site)
            throw Fault { QStringLiteral("404"), QStringLiteral("Invalid blog.") };
        int number = 10;
        if (call.params.size() >= 4 && call.params[3].has(QStringLiteral("number"))) {
            const WireValue n = call.params[3].member(QStringLiteral("number"));
            if (!n.is(T::Int))
                throw Fault { QStringLiteral("-32602"), QStringLiteral("number must be an int") };
            number = n.scalar.toInt();
        }
        QList<WireValue> list;
        // Walks back from the end, since posts are appended in order of arrival. The limit counts
        // matches and not posts looked at: with 1000 on a, 1001 on b and 1002 on a, a request for
        // 2 on a gives 1002 and 1000. Zero or a negative number gives an empty list. Drafts are
        // listed too.
        for (qsizetype i = m_posts.size() - 1; i >= 0 && list.size() < number; --i) {
            const Post &post = m_posts[i];
            if (post.site != site->host)
                continue;
            // Type and text are set by hand. The quoted T in the pattern stays a literal letter,
            // giving a form like 20260105T14:30:00; the text has no zone mark, and the time it
            // comes from is UTC.
            WireValue date;
            date.type = T::DateTime;
            date.scalar = post.created.toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            list << WireValue::structure({ { QStringLiteral("post_id"), WireValue::string(post.id) },
                { QStringLiteral("post_title"), WireValue::string(post.title) },
                { QStringLiteral("post_content"), WireValue::string(post.content) },
                { QStringLiteral("post_status"), WireValue::string(post.status) },
                { QStringLiteral("post_date_gmt"), date }, { QStringLiteral("link"), WireValue::string(post.link) } });
        }
        return WireValue::array(list);
    }
    if (call.method == QLatin1String("wp.getOptions")) {
        if (call.params.size() < 3 || call.params.size() > 4)
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. wrong number of method parameters") };
        if (!call.params[0].is(T::Int) || !call.params[1].is(T::String) || !call.params[2].is(T::String)
            || (call.params.size() == 4 && !call.params[3].is(T::Array)))
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. invalid method parameters") };
        checkWordPressLogin(call.params[1], call.params[2]);
        if (!site)
            throw Fault { QStringLiteral("404"), QStringLiteral("Invalid blog.") };
        // default_comment_status reports the site's setting, yet a post sent without
        // comment_status is stored as closed. A client that wants the site's default has to read
        // it here and send it along.
        const QMap<QString, std::pair<QString, QString>> options {
            { QStringLiteral("default_comment_status"),
                { QStringLiteral("Allow people to submit comments on new posts."), site->defaultComments } },
            { QStringLiteral("default_ping_status"),
                { QStringLiteral("Allow link notifications from other blogs (pingbacks and trackbacks) on new posts."),
                    site->defaultPings } },
            { QStringLiteral("blog_title"), { QStringLiteral("Site Title"), site->host } },
        };
        QStringList wanted;
        // Without the name list the answer holds the three options. An empty list is different: it
        // asks for nothing and gets an empty struct.
        if (call.params.size() == 4) {
            for (const WireValue &name : call.params[3].items)
                wanted << name.scalar;
        } else {
            wanted = options.keys();
        }
        // Being a map, the result holds a name once even if it was asked for twice.
        QMap<QString, WireValue> result;
        for (const QString &name : std::as_const(wanted)) {
            if (!options.contains(name))
                continue; // WordPress leaves out the names it does not know
            result.insert(name,
                WireValue::structure({ { QStringLiteral("desc"), WireValue::string(options.value(name).first) },
                    { QStringLiteral("readonly"), WireValue::boolean(false) },
                    { QStringLiteral("value"), WireValue::string(options.value(name).second) } }));
        }
        return WireValue::structure(result);
    }
    // The post id has no type check, so an int and a string are both taken, and spaces around it
    // are trimmed before the comparison.
    if (call.method == QLatin1String("wp.getPost")) {
        if (call.params.size() < 4 || call.params.size() > 5)
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. wrong number of method parameters") };
        if (!call.params[0].is(T::Int) || !call.params[1].is(T::String) || !call.params[2].is(T::String)
            || (call.params.size() == 5 && !call.params[4].is(T::Array)))
            throw Fault { QStringLiteral("-32602"), QStringLiteral("server error. invalid method parameters") };
        checkWordPressLogin(call.params[1], call.params[2]);
        QStringList fields;
        if (call.params.size() == 5) {
            for (const WireValue &f : call.params[4].items)
                fields << f.scalar;
        }
        for (const Post &post : std::as_const(m_posts)) {
            // A post of another site is passed over like an unknown one, and so is each post when
            // the path has no site. All of these end in the 404 below, which does not tell them
            // apart.
            if (post.id != call.params[3].scalar.trimmed() || !site || post.site != site->host)
                continue;
            QMap<QString, WireValue> result { { QStringLiteral("post_id"), WireValue::string(post.id) } };
            // No field list, an empty one, or one naming "post" asks for everything. With only
            // "link" the answer is post_id and link, and with links omitted just post_id.
            const bool all = fields.isEmpty() || fields.contains(QLatin1String("post"));
            if ((all || fields.contains(QLatin1String("link"))) && !m_omitLinks)
                result.insert(QStringLiteral("link"), WireValue::string(post.link));
            if (all) {
                result.insert(QStringLiteral("post_title"), WireValue::string(post.title));
                result.insert(QStringLiteral("post_status"), WireValue::string(post.status));
            }
            return WireValue::structure(result);
        }
        throw Fault { QStringLiteral("404"), QStringLiteral("Invalid post ID.") };
    }
    throw unknownMethod(call.method);
}

WireValue MetaWeblogDouble::answerCnblogs(const QString &path, const WireCall &call)
{
    // Null when the path names no blog. checkLogin throws in that case, so a branch must call it
    // before it touches blog.
    Blog *blog = blogAt(path);
    auto checkLogin = [&](const WireValue &user, const WireValue &token) {
        // An unknown blog, a wrong user and a wrong token give the same fault. The barred test
        // comes after it, so a barred blog still reports bad credentials as such, and only a
        // correct login meets code 500.
        if (!blog || user.scalar != blog->login || token.scalar != blog->token)
            throw Fault { QStringLiteral("0"), QStringLiteral("用户名或密码错误（MetaWeblog 访问令牌无效）") };
        if (m_barred)
            throw Fault { QStringLiteral("500"), QStringLiteral("! Metaweblog not working for your blog") };
    };
    if (call.method == QLatin1String("blogger.getUsersBlogs")) {
        // The first parameter needs to be a string, but its value is not looked at.
        requireTypes(call, { T::String, T::String, T::String });
        checkLogin(call.params[1], call.params[2]);
        QMap<QString, WireValue> listed {
            { QStringLiteral("blogid"), WireValue::string(blog->blogId) },
            { QStringLiteral("blogName"), WireValue::string(blog->blogApp) },
        };
        if (!m_omitBlogUrl)
            listed.insert(QStringLiteral("url"),
                WireValue::string(QStringLiteral("https://www.cnblogs.com/%1/").arg(blog->blogApp)));
        // The list holds one blog, the one the path names, even if the same login was registered
        // with others.
        return WireValue::array({ WireValue::structure(listed) });
    }
    if (call.method == QLatin1String("metaWeblog.newPost")) {
        requireTypes(call, { T::String, T::String, T::String, T::Struct, T::Boolean });
        checkLogin(call.params[1], call.params[2]);
        // Unlike in the WordPress flavor, the blog id is compared as text with the current one, so
        // an id from before renumberBlog is refused.
        if (call.params[0].scalar != blog->blogId)
            throw Fault { QStringLiteral("0"), QStringLiteral("博客不存在（blogid %1）").arg(call.params[0].scalar) };
        const WireValue &content = call.params[3];
        if (!content.member(QStringLiteral("title")).is(T::String)
            || !content.member(QStringLiteral("description")).is(T::String))
            throw Fault { QStringLiteral("0"), QStringLiteral("标题和内容不能为空") };
        // Categories are checked for their type only. They are not stored, and metaWeblog.getPost
        // returns an empty list for them.
        if (content.has(QStringLiteral("categories")) && !content.member(QStringLiteral("categories")).is(T::Array))
            throw Fault { QStringLiteral("0"), QStringLiteral("categories 应为数组") };
        if (content.has(QStringLiteral("mt_keywords")) && !content.member(QStringLiteral("mt_keywords")).is(T::String))
            throw Fault { QStringLiteral("0"), QStringLiteral("mt_keywords 应为字符串") };
        Post post;
        // Numbered like the WordPress posts but from 17000000, so the second post is 17000001. The
        // id also becomes part of the link.
        post.id = QString::number(17000000 + m_posts.size());
        post.site = blog->blogApp;
        post.blogId = blog->blogId;
        post.author = blog->login;
        post.title = content.member(QStringLiteral("title")).scalar;
        post.content = content.member(QStringLiteral("description")).scalar;
        // Tags arrive as one comma-separated string: "a, b,,c" gives a, b and c. Empty parts are
        // dropped before the trimming.
        for (const QString &tag :
            content.member(QStringLiteral("mt_keywords")).scalar.split(QLatin1Char(','), Qt::SkipEmptyParts))
            post.tags << tag.trimmed();
        // The last parameter is the publish flag; false stores the post as a draft. post.created
        // is not set in this flavor.
        post.status = call.params[4].isTrue() ? QStringLiteral("publish") : QStringLiteral("draft");
        post.link = QStringLiteral("https://www.cnblogs.com/%1/p/%2.html").arg(blog->blogApp, post.id);
        m_posts.append(post);
        return WireValue::string(post.id);
    }
    if (call.method == QLatin1String("metaWeblog.getRecentPosts")) {
        requireTypes(call, { T::String, T::String, T::String, T::Int });
        checkLogin(call.params[1], call.params[2]);
        if (call.params[0].scalar != blog->blogId)
            throw Fault { QStringLiteral("0"), QStringLiteral("博客不存在（blogid %1）").arg(call.params[0].scalar) };
        // Zero or less gives an empty list, as the loop below ends at once.
        const int number = call.params[3].scalar.toInt();
        QList<WireValue> list;
        // Newest first by position in m_posts. Posts of other blogs are skipped and do not count
        // towards the number.
        for (qsizetype i = m_posts.size() - 1; i >= 0 && list.size() < number; --i) {
            const Post &post = m_posts[i];
            if (post.site != blog->blogApp)
                continue;
            WireValue created;
            created.type = T::DateTime;
            // The same fixed date for each post, so the order of the list, and not the dates,
            // tells which post is newer.
            created.scalar = QStringLiteral("20260105T14:30:00");
            list << WireValue::structure({ { QStringLiteral("postid"), WireValue::string(post.id) },
                { QStringLiteral("title"), WireValue::string(post.title) },
                { QStringLiteral("description"), WireValue::string(post.content) },
                { QStringLiteral("dateCreated"), created }, { QStringLiteral("link"), WireValue::string(post.link) },
                { QStringLiteral("permalink"), WireValue::string(post.link) } });
        }
        return WireValue::array(list);
    }
    if (call.method == QLatin1String("metaWeblog.getPost")) {
        // The first parameter is the post id here, not a blog id, so renumberBlog does not affect
        // this call.
        requireTypes(call, { T::String, T::String, T::String });
        checkLogin(call.params[1], call.params[2]);
        for (const Post &post : std::as_const(m_posts)) {
            // The id must match exactly, without trimming. A post of another blog counts as not
            // found.
            if (post.id != call.params[0].scalar || post.site != blog->blogApp)
                continue;
            WireValue created;
            created.type = T::DateTime;
            created.scalar = QStringLiteral("20260105T14:30:00");
            QMap<QString, WireValue> result {
                { QStringLiteral("postid"), WireValue::string(post.id) },
                { QStringLiteral("title"), WireValue::string(post.title) },
                { QStringLiteral("description"), WireValue::string(post.content) },
                { QStringLiteral("dateCreated"), created },
                { QStringLiteral("categories"), WireValue::array({}) },
            };
            // Both names for the address go together, so with links omitted the client finds
            // neither and has only the post id.
            if (!m_omitLinks) {
                result.insert(QStringLiteral("link"), WireValue::string(post.link));
                result.insert(QStringLiteral("permalink"), WireValue::string(post.link));
            }
            return WireValue::structure(result);
        }
        throw Fault { QStringLiteral("0"), QStringLiteral("文章不存在") };
    }
    throw unknownMethod(call.method);
}

} // namespace Doubles
