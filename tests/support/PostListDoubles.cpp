/*
 * Sets up one account on the double that matches a site type and writes the sites.ini entries that
 * lead the routine there. Each branch fills in the login and password, builds the double, binds
 * the titles callback to it and then hands the double over to the result. Most branches share the
 * sites.ini write at the end; cnblogs, Blogger and Tumblr write their own entries and return
 * early. The folder passed in has to be the current data folder, because two branches load
 * sites.ini without naming a path.
 */
#include "support/PostListDoubles.h"

#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "support/TempDataFolder.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/GhostDouble.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/QiitaDouble.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/TumblrDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QFile>

#include <stdexcept>

namespace TestSupport {

using Harbek::WebSubmit::SitesIniFile;

namespace {

// The titles of what `list` of the double holds (each kind of post has a `title`).
template<typename D, typename L> std::function<QStringList()> titlesOf(D *double_, L (D::*list)() const)
{
    // The callback keeps a plain pointer, so it may be called only while the double in
    // PostListDouble::server lives. It asks the double again at each call, so posts made after the
    // setup show up too.
    return [double_, list] {
        QStringList titles;
        for (const auto &post : (double_->*list)())
            titles << post.title;
        return titles;
    };
}

// Opening with WriteOnly truncates the file, so sites.ini ends up holding this one section and
// anything written earlier is gone.
void writeSitesIni(const TempDataFolder &folder, const QString &key, const QString &base)
{
    QFile ini(folder.file(QStringLiteral("sites.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(key, base).toUtf8());
}

} // namespace

const QStringList &postListKeys()
{
    static const QStringList keys { QStringLiteral("wordpress_com"), QStringLiteral("blogger"),
        QStringLiteral("tumblr"), QStringLiteral("writeas"), QStringLiteral("telegraph"), QStringLiteral("devto"),
        QStringLiteral("ghost"), QStringLiteral("mataroa"), QStringLiteral("cnblogs"), QStringLiteral("qiita") };
    return keys;
}

// An exclusion test: every key other than these two gives true, even one that postListKeys does
// not list.
bool listDatesPosts(const QString &key)
{
    return key != QLatin1String("cnblogs") && key != QLatin1String("telegraph");
}

// The branches test the key in turn and the last one takes whatever is left, so a key that is not
// named here gets the Tumblr double.
PostListDouble makePostListDouble(const QString &key, const TempDataFolder &folder)
{
    PostListDouble s;
    s.key = key;
    if (key == QLatin1String("wordpress_com")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("app-pass-7Hk2");
        auto d = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::WordPress);
        d->addUser(s.login, s.password);
        d->addSite(s.login, QStringLiteral("alice.wordpress.com"), QStringLiteral("11"));
        // The callback has to be made before the double is moved, since d is null afterwards. The
        // move changes the owner but not the object's address, so the pointer stays good.
        s.titles = titlesOf(d.get(), &Doubles::MetaWeblogDouble::posts);
        s.server = std::move(d);
    } else if (key == QLatin1String("cnblogs")) {
        // The login joins the user name and the blog's app name with a slash, while the double is
        // given the two halves separately: alice_login and alice-app.
        s.login = QStringLiteral("alice_login/alice-app");
        s.password = QStringLiteral("token-9f8e7d");
        auto d = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        d->addBlog(QStringLiteral("alice_login"), s.password, QStringLiteral("alice-app"), QStringLiteral("554433"));
        s.titles = titlesOf(d.get(), &Doubles::MetaWeblogDouble::posts);
        // This service is reached at a path below the double's root. The early return keeps the
        // shared write at the end from replacing the entry with the bare base URL.
        writeSitesIni(folder, key, d->baseUrl() + QStringLiteral("/metaweblog"));
        s.server = std::move(d);
        return s;
    } else if (key == QLatin1String("telegraph")) {
        s.login = QStringLiteral("作者");
        s.password = QStringLiteral("tg-access-T0ken");
        auto d = std::make_unique<Doubles::TelegraphDouble>();
        d->addAccount(s.password);
        s.titles = titlesOf(d.get(), &Doubles::TelegraphDouble::pages);
        s.server = std::move(d);
    } else if (key == QLatin1String("writeas")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("wf-Pass-1");
        auto d = std::make_unique<Doubles::WriteFreelyDouble>();
        d->addUser(s.login, s.password, { QStringLiteral("poems") });
        s.titles = titlesOf(d.get(), &Doubles::WriteFreelyDouble::posts);
        s.server = std::move(d);
    } else if (key == QLatin1String("devto")) {
        s.login = QStringLiteral("alice_dev");
        s.password = QStringLiteral("devKey7Jk2m9");
        auto d = std::make_unique<Doubles::ForemDouble>();
        d->addKey(s.password, s.login);
        s.titles = titlesOf(d.get(), &Doubles::ForemDouble::articles);
        s.server = std::move(d);
    } else if (key == QLatin1String("ghost")) {
        // The password is the key's id, a colon and the secret in hex, whereas the double is given
        // the secret as raw bytes: 64 hex digits become 32 bytes.
        const QString id = QStringLiteral("65a0c0ffee00000000000001");
        const QByteArray secret
            = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
        s.login = QStringLiteral("example.ghost.io");
        s.password = id + QLatin1Char(':') + QString::fromLatin1(secret.toHex());
        auto d = std::make_unique<Doubles::GhostDouble>();
        d->addKey(id, secret);
        s.titles = titlesOf(d.get(), &Doubles::GhostDouble::posts);
        s.server = std::move(d);
    } else if (key == QLatin1String("qiita")) {
        s.login = QStringLiteral("alice_q");
        s.password = QStringLiteral("qiitaToken0123abcd");
        auto d = std::make_unique<Doubles::QiitaDouble>();
        d->addToken(s.password, s.login);
        s.titles = titlesOf(d.get(), &Doubles::QiitaDouble::items);
        s.server = std::move(d);
    } else if (key == QLatin1String("mataroa")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("mataroaKey42");
        auto d = std::make_unique<Doubles::MataroaDouble>();
        d->addKey(s.password, s.login);
        s.titles = titlesOf(d.get(), &Doubles::MataroaDouble::posts);
        s.server = std::move(d);
    } else if (key == QLatin1String("blogger")) {
        // The client id and secret given to the double are the same ones stored in sites.ini
        // below; change them in both places together.
        auto d = std::make_unique<Doubles::GoogleDouble>(
            QStringLiteral("cid-123.apps.googleusercontent.com"), QStringLiteral("google-client-secret"));
        d->addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("3141592653589793"),
            QStringLiteral("https://alice.blogspot.com/"));
        // The login is the blog's id, not the mail address. The mail address only ties the blog to
        // the refresh token that serves as the password.
        s.login = QStringLiteral("3141592653589793");
        s.password = d->grantRefreshToken(QStringLiteral("alice@gmail.com"));
        // The file is loaded, extended and saved, because this service needs client keys beside
        // its base URL. Falling through to writeSitesIni would truncate the file and lose them.
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(key, QStringLiteral("base_url"), d->baseUrl());
        ini.setValue(key, QStringLiteral("client_id"), QStringLiteral("cid-123.apps.googleusercontent.com"));
        ini.setSecret(key, QStringLiteral("client_secret"), QStringLiteral("google-client-secret"));
        // Stops the setup here instead of returning a double that sites.ini does not point to.
        if (!ini.save())
            throw std::runtime_error("sites.ini could not be written");
        s.titles = titlesOf(d.get(), &Doubles::GoogleDouble::posts);
        s.server = std::move(d);
        return s;
    } else {
        auto d = std::make_unique<Doubles::TumblrDouble>(
            QStringLiteral("tumblr-consumer-key"), QStringLiteral("tumblr-consumer-secret"));
        d->addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        // The login is the blog's name, while the access that serves as the password is granted to
        // the user who owns the blog.
        s.login = QStringLiteral("alice-blog");
        s.password = d->grantAccess(QStringLiteral("alice"));
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(key, QStringLiteral("base_url"), d->baseUrl());
        ini.setValue(key, QStringLiteral("consumer_key"), QStringLiteral("tumblr-consumer-key"));
        ini.setSecret(key, QStringLiteral("consumer_secret"), QStringLiteral("tumblr-consumer-secret"));
        if (!ini.save())
            throw std::runtime_error("sites.ini could not be written");
        // These posts keep their title among the submitted form fields and not in a title member,
        // so titlesOf does not fit and the lambda looks it up itself.
        s.titles = [p = d.get()] {
            QStringList titles;
            for (const auto &post : p->posts())
                titles << post.fields.value(QStringLiteral("title"));
            return titles;
        };
        s.server = std::move(d);
        return s;
    }
    // By now the branch's own pointer has been moved from, so the address is read through
    // s.server, which each branch that gets here has set.
    writeSitesIni(folder, key, s.server->baseUrl());
    return s;
}

} // namespace TestSupport
