#pragma once

// A data folder with one Telegraph account and a few articles, on a Telegraph double, for
// tests that run send jobs through the real command line.

#include "CliProcess.h"
#include "support/doubles/TelegraphDouble.h"

#include <QFile>
#include <QMap>

#include <sqlite3.h>

// A count from the child's database, read as another process would (the write-ahead log lets
// a reader in while the job writes).
inline int countOf(const QString &databasePath, const char *sql)
{
    sqlite3 *db = nullptr;
    int value = -1;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

struct Scene
{
    Doubles::TelegraphDouble telegraph;
    CliProcess cli;

    Scene()
    {
        telegraph.addAccount(QStringLiteral("tok-1"));
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[telegraph]\nbase_url=%1\n").arg(telegraph.baseUrl()).toUtf8());
    }

    bool fill(int articles)
    {
        if (cli.run({ QStringLiteral("add-account"), QStringLiteral("作者"), QStringLiteral("-"),
                        QStringLiteral("telegraph"), QStringLiteral("--group"), QStringLiteral("账号") },
                   QByteArrayLiteral("tok-1\n"))
                .code
            != 0)
            return false;
        for (int i = 1; i <= articles; ++i) {
            if (cli.run({ QStringLiteral("add-article"), QStringLiteral("只发一次的第%1篇").arg(i), QStringLiteral("-"),
                            QStringLiteral("--group"), QStringLiteral("文章") },
                       QStringLiteral("<p>第 %1 篇的正文。</p>").arg(i).toUtf8())
                    .code
                != 0)
                return false;
        }
        return true;
    }

    QString database() const { return cli.file(QStringLiteral("postloom.db")); }

    static QStringList send(const QString &waitSeconds = QStringLiteral("1"))
    {
        return { QStringLiteral("send"), QStringLiteral("--accounts-group"), QStringLiteral("账号"),
            QStringLiteral("--articles-group"), QStringLiteral("文章"), QStringLiteral("--schedule"),
            QStringLiteral("rotating"), QStringLiteral("--wait-account"), waitSeconds };
    }

    // How many pages of each title the service holds.
    QMap<QString, int> copies() const
    {
        QMap<QString, int> count;
        for (const Doubles::TelegraphDouble::Page &page : telegraph.pages())
            ++count[page.title];
        return count;
    }
};
