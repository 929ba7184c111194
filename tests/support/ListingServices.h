#pragma once

#include "support/doubles/AtomPubDouble.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MicropubDouble.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

class TempDataFolder;

namespace TestSupport {

// One of the services whose Find reads the account's posts back by date (LiveJournal and
// Dreamwidth over getevents, Hatena and Livedoor over the collection feed, Micro.blog over
// q=source) on its double, with one account, and the folder's sites.ini pointing at it.
class ListingService final
{
public:
    ListingService(const QString &key, const TempDataFolder &folder);

    static QStringList keys();

    QString key;
    QString login;
    QString password;

    Doubles::HttpDouble &http();
    // A post made at `when` by another client (the service's own editor), in the account's blog.
    void addEarlier(const QString &title, const QString &html, const QDateTime &when);
    // LiveJournal and Dreamwidth: the account posts to `community` from here on (the login
    // name names it); its own journal keeps what it holds.
    void joinCommunity(const QString &community);
    // The account's password or key no longer holds (and no session made with it either).
    void refuseCredentials();
    // How many posts titled `title` the service holds.
    int published(const QString &title) const;
    // How many list requests (getevents, feed pages, q=source) the service answered.
    int listReads() const;

private:
    std::unique_ptr<Doubles::LjDouble> m_lj;
    std::unique_ptr<Doubles::AtomPubDouble> m_atom;
    std::unique_ptr<Doubles::MicropubDouble> m_micropub;
    QString m_blog;
};

} // namespace TestSupport
