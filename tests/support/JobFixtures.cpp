/*
 * Prepares what a submit job needs in a test: a sites.ini that leads site keys to chosen base
 * URLs, and a list of numbered articles.
 */
#include "support/JobFixtures.h"

#include "sdk/WebSubmit/http/SiteConfig.h"
#include "support/TempDataFolder.h"

#include <QFile>

#include <stdexcept>

namespace TestSupport {

void pointSitesAt(const TempDataFolder &folder, const QList<std::pair<QString, QString>> &keyToBaseUrl)
{
    QString ini;
    for (const auto &[key, baseUrl] : keyToBaseUrl)
        ini += QStringLiteral("[%1]\nbase_url=%2\n").arg(key, baseUrl);
    QFile file(folder.file(QStringLiteral("sites.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(ini.toUtf8()) < 0)
        throw std::runtime_error("cannot write sites.ini");
    // Closing flushes the buffered text to disk, so it has to come before the configuration is
    // read again.
    file.close();
    // A hand edit reaches the routines within a second; a test's edit is wanted at once.
    Harbek::WebSubmit::SiteConfig::readAgain();
}

QList<Harbek::WebSubmit::WebDataParam> numberedArticles(int count, const QString &bodyPattern)
{
    QList<Harbek::WebSubmit::WebDataParam> list;
    // Numbering starts at 1, and a count of zero or less gives an empty list.
    for (int i = 1; i <= count; ++i)
        list.append({ QString::number(i), QStringLiteral("第%1篇文章").arg(i), bodyPattern.arg(i),
            QStringLiteral("标签,测试") });
    return list;
}

} // namespace TestSupport
