#pragma once

#include "accounts/import/AccountImport.h"

#include <QList>
#include <QString>

#include <vector>

// A list of proxies handed out to accounts: the 代理 list of the accounts page and the
// command line's import-proxies. The file holds one proxy URL a line (AccountProxy's
// forms); empty lines and lines starting with '#' are passed over.
class ProxyPool final
{
public:
    ProxyPool() = delete;

    // The proxies of `text` as whole URLs, in order. A line that is not a proxy URL goes to
    // `skipped` with the reason (a password it holds is not repeated there).
    static QStringList Parse(const QString &text, QList<SkippedLine> *skipped = nullptr);

    struct Assignment
    {
        qint64 userid = 0;
        QString proxy; // the whole URL
    };
    // Round-robin, `perProxy` accounts each: the first `perProxy` accounts (in the order
    // given) take the first proxy, the next ones the second, and so on, starting again at the
    // first proxy when every one has its share. Empty when there is no proxy or perProxy < 1.
    static QList<Assignment> Assign(const std::vector<qint64> &userids, const QStringList &proxies, int perProxy);

    // Stores each account's proxy (SqlHelper::setAccountProxy: the URL without its password,
    // the password sealed), all in one transaction; returns the accounts changed. An empty
    // proxy takes the account's own away. Throws Harbek::Helper::SqlError (nothing changed)
    // and PostError for a proxy that does not parse (nothing changed).
    static int Store(const QList<Assignment> &assignments);
};
