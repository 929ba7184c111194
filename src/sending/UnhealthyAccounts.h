#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QMap>
#include <QString>

// The accounts a send leaves out because their last check found them unusable (bad
// credentials, no permission, blocked): sending through them fails every time, and in the
// rotating schedule their turn is better given to the next account than lost.
struct UnhealthyAccounts final
{
    struct LeftOut
    {
        Harbek::WebSubmit::WebUserParam user;
        Harbek::WebSubmit::AccountHealth health;
    };

    // Removes from `users` (order kept) those whose stored health keeps them from sending and
    // returns them. Reads the accounts table on the calling thread; throws
    // Harbek::Helper::SqlError when it cannot be read.
    static QList<LeftOut> leaveOut(QList<Harbek::WebSubmit::WebUserParam> &users);
    // "登录失败 2，已封禁 1": how many were left out for each health.
    static QString summary(const QList<LeftOut> &leftOut);
    // After a post refused for its login: the account is marked bad_credentials as a check
    // would mark it. Throws Harbek::Helper::SqlError.
    static void markRefusedLogin(qint64 userid, const QString &reason);
    // After a post its proxy failed: the account is marked `proxy` as a check would mark it.
    // Throws Harbek::Helper::SqlError.
    static void markProxyFailed(qint64 userid, const QString &reason);
};
