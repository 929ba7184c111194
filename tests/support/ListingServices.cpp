/*
 * Gives tests one interface over three kinds of service double, chosen by site key. The
 * constructor creates exactly one double, registers an account with it and points the key's base
 * URL at it. The other methods find the active double by testing which pointer is set, so a new
 * kind of double needs a branch in each of them.
 */
#include "support/ListingServices.h"

#include "support/JobFixtures.h"
#include "support/TempDataFolder.h"

namespace TestSupport {

QStringList ListingService::keys()
{
    return { QStringLiteral("livejournal"), QStringLiteral("dreamwidth"), QStringLiteral("hatena"),
        QStringLiteral("livedoor"), QStringLiteral("microblog") };
}

ListingService::ListingService(const QString &key, const TempDataFolder &folder)
    : key(key)
{
    if (key == QLatin1String("livejournal") || key == QLatin1String("dreamwidth")) {
        const bool dreamwidth = key == QLatin1String("dreamwidth");
        m_lj = std::make_unique<Doubles::LjDouble>(
            dreamwidth ? Doubles::LjDouble::Flavor::Dreamwidth : Doubles::LjDouble::Flavor::LiveJournal);
        login = QStringLiteral("lj_author");
        password = QStringLiteral("lj-Secret-9");
        m_lj->addUser(login, password);
        m_blog = login;
    } else if (key == QLatin1String("hatena") || key == QLatin1String("livedoor")) {
        const bool hatena = key == QLatin1String("hatena");
        m_atom = std::make_unique<Doubles::AtomPubDouble>(
            hatena ? Doubles::AtomPubDouble::Flavor::Hatena : Doubles::AtomPubDouble::Flavor::Livedoor);
        m_blog = hatena ? QStringLiteral("author.hatenablog.com") : QStringLiteral("author_blog");
        // The login joins user and blog, as in author/author_blog, while the double is given the
        // two separately.
        login = QStringLiteral("author/") + m_blog;
        password = QStringLiteral("atom-key-5Tq");
        m_atom->addBlog(QStringLiteral("author"), password, m_blog);
    } else {
        // Any key not matched above ends up here, not just microblog.
        m_micropub = std::make_unique<Doubles::MicropubDouble>();
        m_blog = QStringLiteral("https://author.micro.blog/");
        login = QStringLiteral("author");
        password = QStringLiteral("mb-app-token-3");
        m_micropub->addToken(password, { m_blog });
    }
    // This comes last because http() needs the double created above.
    pointSitesAt(folder, { { key, http().baseUrl() } });
}

Doubles::HttpDouble &ListingService::http()
{
    if (m_lj)
        return *m_lj;
    if (m_atom)
        return *m_atom;
    return *m_micropub;
}

void ListingService::addEarlier(const QString &title, const QString &html, const QDateTime &when)
{
    if (m_lj)
        m_lj->addEntry(m_blog, title, html, when.toLocalTime());
    else if (m_atom)
        m_atom->addEntry(m_blog, title, html, when);
    else
        m_micropub->addEntry(m_blog, title, html, when);
}

// Only for the LiveJournal and Dreamwidth keys, as m_lj is used unchecked. Call it once: the
// member is registered under the plain login, which then grows from lj_author to lj_author/books
// for a community named books.
void ListingService::joinCommunity(const QString &community)
{
    m_lj->addCommunity(community, { login });
    login += QLatin1Char('/') + community;
    m_blog = community;
}

void ListingService::refuseCredentials()
{
    // Only the caller's copy changes; the double keeps the password it was given. Sessions are
    // expired too, so that one opened earlier cannot stand in for the wrong password.
    password = QStringLiteral("not-the-key");
    if (m_lj)
        m_lj->expireSessions();
}

// Counts exact title matches, each comparison adding 0 or 1, so an article posted twice gives 2.
int ListingService::published(const QString &title) const
{
    int n = 0;
    if (m_lj) {
        for (const auto &e : m_lj->entries())
            n += e.subject == title;
    } else if (m_atom) {
        for (const auto &e : m_atom->entries())
            n += e.title == title;
    } else {
        for (const auto &e : m_micropub->entries())
            n += e.name == title;
    }
    return n;
}

int ListingService::listReads() const
{
    if (m_atom)
        return m_atom->feedReads();
    if (m_micropub)
        return m_micropub->sourceQueries();
    // Here the count comes from the recorded requests, by looking for the listing method's name in
    // each body.
    int n = 0;
    for (const Doubles::RecordedRequest &r : m_lj->requests())
        n += r.body.contains("LJ.XMLRPC.getevents");
    return n;
}

} // namespace TestSupport
