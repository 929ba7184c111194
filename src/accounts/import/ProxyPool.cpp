#include "accounts/import/ProxyPool.h"

#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "storage/SqlHelper.h"

#include <QRegularExpression>

using Harbek::WebSubmit::AccountProxy;

QStringList ProxyPool::Parse(const QString &text, QList<SkippedLine> *skipped)
{
    QStringList proxies;
    int lineNumber = 0;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")))) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString why;
        if (!AccountProxy::isValid(line, &why)) {
            if (skipped)
                skipped->append({ lineNumber, why });
            continue;
        }
        proxies << AccountProxy::fullText(AccountProxy::parse(line));
    }
    return proxies;
}

QList<ProxyPool::Assignment> ProxyPool::Assign(
    const std::vector<qint64> &userids, const QStringList &proxies, int perProxy)
{
    QList<Assignment> assignments;
    if (proxies.isEmpty() || perProxy < 1)
        return assignments;
    for (std::size_t i = 0; i < userids.size(); ++i)
        assignments.append(
            { userids[i], proxies.at(qsizetype((i / std::size_t(perProxy)) % std::size_t(proxies.size()))) });
    return assignments;
}

int ProxyPool::Store(const QList<Assignment> &assignments)
{
    // Every URL is read before anything is written: one that does not parse changes nothing.
    QList<std::pair<QString, QString>> stored;
    for (const Assignment &a : assignments) {
        if (a.proxy.trimmed().isEmpty()) {
            stored.append({ QString(), QString() });
            continue;
        }
        const Harbek::WebSubmit::ProxySetting proxy = AccountProxy::parse(a.proxy);
        stored.append({ AccountProxy::storedText(proxy), proxy.password });
    }
    int changed = 0;
    SqlHelper::inTransaction([&] {
        for (qsizetype i = 0; i < assignments.size(); ++i)
            changed += SqlHelper::setAccountProxy(assignments.at(i).userid, stored.at(i).first, stored.at(i).second);
    });
    return changed;
}
