#include "sending/UnhealthyAccounts.h"

#include "storage/HealthRows.h"

using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::WebUserParam;

QList<UnhealthyAccounts::LeftOut> UnhealthyAccounts::leaveOut(QList<WebUserParam> &users)
{
    std::vector<qint64> ids;
    ids.reserve(size_t(users.size()));
    for (const WebUserParam &user : std::as_const(users))
        ids.push_back(user.UserId.toLongLong());
    const QHash<qint64, HealthRows::Entry> stored = HealthRows::read(ids);
    QList<LeftOut> leftOut;
    // Returning here is possible because nothing has been moved out of users yet.
    if (stored.isEmpty())
        return leftOut;
    QList<WebUserParam> kept;
    kept.reserve(users.size());
    for (WebUserParam &user : users) {
        const auto found = stored.constFind(user.UserId.toLongLong());
        // An account with no stored entry counts as fit to send.
        if (found != stored.constEnd() && AccountHealth::keepsFromSending(found->health.kind))
            leftOut.append({ std::move(user), found->health });
        else
            kept.append(std::move(user));
    }
    users = std::move(kept);
    return leftOut;
}

QString UnhealthyAccounts::summary(const QList<LeftOut> &leftOut)
{
    // QMap iterates by key, so the parts follow the numeric order of Kind, not the order of the
    // accounts.
    QMap<int, int> counts;
    for (const LeftOut &l : leftOut)
        ++counts[int(l.health.kind)];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(AccountHealth::label(AccountHealth::Kind(it.key()))).arg(it.value());
    return parts.join(QStringLiteral("，"));
}

void UnhealthyAccounts::markRefusedLogin(qint64 userid, const QString &reason)
{
    HealthRows::save({ { userid, AccountHealth::of(AccountHealth::Kind::BadCredentials, reason),
        QDateTime::currentDateTimeUtc() } });
}

void UnhealthyAccounts::markProxyFailed(qint64 userid, const QString &reason)
{
    HealthRows::save(
        { { userid, AccountHealth::of(AccountHealth::Kind::Proxy, reason), QDateTime::currentDateTimeUtc() } });
}
