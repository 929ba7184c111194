#pragma once

#include "sdk/WebSubmit/WebDataParam.h"

#include <QList>
#include <QString>

#include <utility>

class TempDataFolder;

namespace TestSupport {

// Writes the folder's sites.ini so that each site-type key's routine posts to the given base
// URL (a local double), taking effect at once. Throws std::runtime_error when the file cannot
// be written.
void pointSitesAt(const TempDataFolder &folder, const QList<std::pair<QString, QString>> &keyToBaseUrl);

// `count` articles with ids 1..count, titles 第N篇文章, tags 标签,测试, and the body
// `bodyPattern` with %1 replaced by the article's number.
QList<Harbek::WebSubmit::WebDataParam> numberedArticles(int count, const QString &bodyPattern);

} // namespace TestSupport
