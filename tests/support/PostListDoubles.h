#pragma once

#include "support/doubles/HttpDouble.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TempDataFolder;

namespace TestSupport {

// One account on the double of a service whose routine has a Find, with sites.ini pointing
// the routine at the double (and, for Blogger and Tumblr, the program's client keys).
struct PostListDouble
{
    QString key;
    QString login;
    QString password;
    std::unique_ptr<Doubles::HttpDouble> server;
    // The titles of the posts the account has on the service, published or not.
    std::function<QStringList()> titles;
};

// The site types whose routine can look for its own posts, in the order of the routine table.
const QStringList &postListKeys();
// Whether the service dates its posts in a zone Find can compare (Telegraph and 博客园's
// getRecentPosts give no such date).
bool listDatesPosts(const QString &key);

PostListDouble makePostListDouble(const QString &key, const TempDataFolder &folder);

} // namespace TestSupport
