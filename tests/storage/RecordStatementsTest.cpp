// The storage functions behind the command line's bulk commands, its check and the job page's
// count, against a real database file; and the database handle following the data folder.
// Each statement is read back here by a query of the test's own, so a function bound to
// another table's statement, or to its values in another order, shows.

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>

using Harbek::Helper::SQLiteHelper;

namespace {

// One record command of SqlHelper and the table it must change.
struct RecordCommand
{
    const char *name;
    const char *table;
    const char *idColumn;
    GroupKind kind; // of the groups a move takes the record to
    int (*remove)(qint64);
    int (*move)(qint64, const QString &);
};

const RecordCommand kCommands[] = {
    { "deleteAccount", "users", "userid", GroupKind::Users, &SqlHelper::deleteAccount, nullptr },
    { "deleteArticle", "articles", "aid", GroupKind::Articles, &SqlHelper::deleteArticle, nullptr },
    { "deleteKeyword", "words", "wordid", GroupKind::words, &SqlHelper::deleteKeyword, nullptr },
    { "deleteUrl", "urls", "urlid", GroupKind::Users, &SqlHelper::deleteUrl, nullptr },
    { "moveAccountToGroup", "users", "userid", GroupKind::Users, nullptr, &SqlHelper::moveAccountToGroup },
    { "moveArticleToGroup", "articles", "aid", GroupKind::Articles, nullptr, &SqlHelper::moveArticleToGroup },
    { "moveKeywordToGroup", "words", "wordid", GroupKind::words, nullptr, &SqlHelper::moveKeywordToGroup },
};

// A record of `table` in group `groupId` (urls have no group); its id.
qint64 addRecord(const QString &table, const QString &name, const QString &groupId)
{
    if (table == QLatin1String("users"))
        return SqlHelper::addAccount(name, QStringLiteral("pw"), groupId, QStringLiteral("devto"));
    if (table == QLatin1String("articles"))
        return SqlHelper::addArticle(name, QStringLiteral("<p>body</p>"), QString(), groupId);
    if (table == QLatin1String("words"))
        return SqlHelper::addKeyword(name, QStringLiteral("https://example.com/") + name, groupId);
    SqlHelper::saveUrl(name, QStringLiteral("https://example.com/") + name, QStringLiteral("devto"));
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT max(urlid) FROM urls"))
        .toLongLong();
}

// The record as the file holds it: whether it is there, and its group.
struct Stored
{
    bool present = false;
    QString groupId;
};

Stored stored(const RecordCommand &command, qint64 id)
{
    const QString table = QString::fromLatin1(command.table);
    const QString idColumn = QString::fromLatin1(command.idColumn);
    Stored out;
    const QString group = table == QLatin1String("urls") ? QStringLiteral("NULL") : QStringLiteral("groupid");
    SQLiteHelper::ExecuteEach(GlobalConfig::dbConn,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1").arg(group, table, idColumn), { id },
        [&out](Harbek::Helper::DataRow &row) {
            out.present = true;
            out.groupId = row.value(qsizetype(0));
        });
    return out;
}

QStringList namesOf(const QList<AccountRecord> &accounts)
{
    QStringList names;
    for (const AccountRecord &account : accounts)
        names << account.username;
    return names;
}

} // namespace

class RecordStatementsTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Database::closeThreadConnections(); }

    // Each command changes its own record of its own table, and no other; an id of no
    // record changes nothing and says so.
    void recordCommands_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCommands)); ++i)
            QTest::newRow(kCommands[i].name) << i;
    }

    void recordCommands()
    {
        QFETCH(int, index);
        const RecordCommand &command = kCommands[index];
        const TempDataFolder folder;
        const QString from = QString::number(SqlHelper::addGroup(QStringLiteral("一组"), command.kind));
        const QString to = QString::number(SqlHelper::addGroup(QStringLiteral("二组"), command.kind));
        const QString table = QString::fromLatin1(command.table);
        const bool grouped = table != QLatin1String("urls");
        const qint64 target = addRecord(table, QStringLiteral("target"), from);
        const qint64 other = addRecord(table, QStringLiteral("other"), from);
        QVERIFY(target > 0 && other > target);

        const qint64 missing = other + 100;
        QCOMPARE(command.remove ? command.remove(missing) : command.move(missing, to), 0);
        QCOMPARE(command.remove ? command.remove(target) : command.move(target, to), 1);

        const Stored changed = stored(command, target);
        const Stored untouched = stored(command, other);
        if (command.remove) {
            QVERIFY(!changed.present);
        } else {
            QVERIFY(changed.present);
            QCOMPARE(changed.groupId, to);
        }
        QVERIFY(untouched.present);
        QCOMPARE(untouched.groupId, grouped ? from : QString());
    }

    // The accounts a check covers: both filters, each alone and neither, in userid order,
    // and never a password.
    void accountsToCheck_data()
    {
        QTest::addColumn<bool>("byGroup");
        QTest::addColumn<QString>("webtype");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("all") << false << QString() << QStringList { "a", "b", "c" };
        QTest::newRow("group") << true << QString() << QStringList { "a", "c" };
        QTest::newRow("site type") << false << QStringLiteral("devto") << QStringList { "a", "b" };
        QTest::newRow("both") << true << QStringLiteral("qiita") << QStringList { "c" };
    }

    void accountsToCheck()
    {
        QFETCH(bool, byGroup);
        QFETCH(QString, webtype);
        QFETCH(QStringList, names);
        const TempDataFolder folder;
        const QString first = QString::number(SqlHelper::addGroup(QStringLiteral("一组"), GroupKind::Users));
        const QString second = QString::number(SqlHelper::addGroup(QStringLiteral("二组"), GroupKind::Users));
        const struct
        {
            QString name;
            QString group;
            QString webtype;
        } fixture[] = {
            { QStringLiteral("a"), first, QStringLiteral("devto") },
            { QStringLiteral("b"), second, QStringLiteral("devto") },
            { QStringLiteral("c"), first, QStringLiteral("qiita") },
        };
        QHash<QString, qint64> ids;
        QHash<QString, QString> types;
        for (const auto &account : fixture) {
            ids.insert(account.name,
                SqlHelper::addAccount(account.name, QStringLiteral("pw"), account.group, account.webtype));
            types.insert(account.name, account.webtype);
        }

        const QList<AccountRecord> accounts = SqlHelper::accountsToCheck(byGroup ? first : QString(), webtype);
        QCOMPARE(namesOf(accounts), names);
        for (const AccountRecord &account : accounts) {
            QCOMPARE(account.userid, ids.value(account.username));
            QCOMPARE(account.webtype, types.value(account.username));
            QVERIFY(!account.password);
        }
    }

    // The job page's count of account runs left: accounts, not posts, and only planned ones
    // of that job (skipped and sent ones, and other jobs, do not count).
    void accountsWithPlannedPosts()
    {
        const TempDataFolder folder;
        QList<qint64> users;
        for (const char *name : { "u1", "u2", "u3", "u4" })
            users << SqlHelper::addAccount(
                QString::fromLatin1(name), QStringLiteral("pw"), QString(), QStringLiteral("devto"));
        const qint64 article = SqlHelper::addArticle(QStringLiteral("T"), QStringLiteral("<p>x</p>"), {}, {});
        const qint64 second = SqlHelper::addArticle(QStringLiteral("T2"), QStringLiteral("<p>y</p>"), {}, {});
        const auto planned = [&](int user, qint64 aid, const QString &skip = QString()) {
            return Ledger::PlannedPost { users[user], QStringLiteral("u%1").arg(user + 1), QStringLiteral("devto"), aid,
                QStringLiteral("T"), skip };
        };
        const qint64 job = Ledger::createJob(QStringLiteral("test"), 1, QString(),
            { planned(0, article), planned(0, second), planned(1, article), planned(2, article, QStringLiteral("跳过")),
                planned(3, article) });
        const qint64 otherJob = Ledger::createJob(QStringLiteral("test"), 1, QString(), { planned(2, second) });
        QCOMPARE(Ledger::accountsWithPlannedPosts(job), 3);
        QCOMPARE(Ledger::accountsWithPlannedPosts(otherJob), 1);

        // u4's one post leaves planned: three accounts become two.
        const QList<Ledger::Post> posts = Ledger::posts(job);
        const auto last = std::find_if(
            posts.cbegin(), posts.cend(), [&](const Ledger::Post &post) { return post.userId == users[3]; });
        QVERIFY(last != posts.cend());
        Ledger::markState(last->id, Ledger::State::Failed, QStringLiteral("测试"));
        QCOMPARE(Ledger::accountsWithPlannedPosts(job), 2);
        QCOMPARE(Ledger::accountsWithPlannedPosts(job + otherJob + 1), 0);
    }

    // The key probe and the import's duplicate check read what was stored.
    void firstSealedPasswordAndNames()
    {
        const TempDataFolder folder;
        QCOMPARE(SqlHelper::firstSealedPassword(), QString());
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("INSERT INTO users (username, userpass, webtype) VALUES ('old', 'plain', 'devto')"));
        QCOMPARE(SqlHelper::firstSealedPassword(), QString()); // a password from before sealing
        SqlHelper::addAccount(QStringLiteral("x"), QStringLiteral("secret-x"), QString(), QStringLiteral("qiita"));
        SqlHelper::addAccount(QStringLiteral("y"), QStringLiteral("secret-y"), QString(), QStringLiteral("devto"));
        QCOMPARE(SqlHelper::openPassword(SqlHelper::firstSealedPassword()), QStringLiteral("secret-x"));
        QCOMPARE(SqlHelper::accountNamesOfType(QStringLiteral("devto")), (QStringList { "old", "y" }));
        QCOMPARE(SqlHelper::accountNamesOfType(QStringLiteral("ghost")), QStringList());
    }

    // Storage works on the database of the data folder the program set last, and on no
    // other: what one folder stores the other does not show.
    void databaseFollowsTheDataFolder()
    {
        const TempDataFolder first;
        SqlHelper::addAccount(QStringLiteral("in-first"), QStringLiteral("pw"), QString(), QStringLiteral("devto"));
        QTemporaryDir second;
        QString message;
        GlobalConfig::setDataFolder(second.path());
        QCOMPARE(Database::current().file(), QDir(second.path()).filePath(QStringLiteral("postloom.db")));
        QCOMPARE(Database::current().connection(), GlobalConfig::dbConn);
        QVERIFY2(Database::current().prepare(&message), qPrintable(message));
        QCOMPARE(SqlHelper::accountNamesOfType(QStringLiteral("devto")), QStringList());
        SqlHelper::addAccount(QStringLiteral("in-second"), QStringLiteral("pw"), QString(), QStringLiteral("devto"));

        GlobalConfig::setDataFolder(first.path());
        QCOMPARE(SqlHelper::accountNamesOfType(QStringLiteral("devto")), QStringList { QStringLiteral("in-first") });
        GlobalConfig::setDataFolder(second.path());
        QCOMPARE(SqlHelper::accountNamesOfType(QStringLiteral("devto")), QStringList { QStringLiteral("in-second") });
        Database::closeThreadConnections();
        GlobalConfig::setDataFolder(first.path());
    }
};

POSTLOOM_TEST(RecordStatementsTest)

#include "RecordStatementsTest.moc"
