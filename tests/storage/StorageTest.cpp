// The catalogue and SqlHelper against a real database file: filters, order, values that
// could break a statement, password sealing, and the published-URL insert that never fails.

#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

using Harbek::Helper::DataRow;
using Harbek::Helper::DataTable;
using Harbek::Helper::MySecurity;
using Harbek::Helper::SQLiteHelper;

namespace {

// Serves for inserts, whose scalar result is the new id, and for queries that select a single
// number. Callers take a result above 0 as success.
int insertId(const QString &sql, const QVariantList &values)
{
    return Harbek::Helper::ConvertHelper::ToInt(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, sql, values));
}

// Returns the number of rows the statement changed, which is how the tests tell a hit (1) from an
// id that does not exist (0).
int change(const QString &sql, const QVariantList &values)
{
    return SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, sql, values);
}

// Takes the group as text, the form in which the lists are filtered. SqlHelper::idValue turns it
// into the value to store, and a null string gives an account without a group.
int addAccount(const QString &name, const QString &password, const QString &groupid, const QString &webtype)
{
    return insertId(
        Catalogue::InsertAccount, { name, SqlHelper::sealPassword(password), SqlHelper::idValue(groupid), webtype });
}

// Keeps the order of the table, so comparing the result with a list checks the sorting along with
// the filter.
QStringList column(const DataTable &table, const QString &name)
{
    QStringList values;
    for (const DataRow &row : table.Rows)
        values << row.value(name);
    return values;
}

// The one row of `table` whose `idColumn` is `id`; fails the test when there is not exactly one.
DataRow onlyRow(const DataTable &table, const QString &idColumn, int id)
{
    const QStringList ids = column(table, idColumn);
    if (ids.count(QString::number(id)) != 1) {
        // qFail records the failure but does not leave the calling test, so an empty row is
        // returned and the checks after it still run.
        QTest::qFail(qPrintable(QStringLiteral("expected one row with %1 = %2, ids: %3")
                                    .arg(idColumn)
                                    .arg(id)
                                    .arg(ids.join(QLatin1Char(',')))),
            __FILE__, __LINE__);
        return {};
    }
    return table.Rows.at(ids.indexOf(QString::number(id)));
}

// Reads the column directly. SqlHelper::getUsers opens sealed passwords, so it could not show what
// is really in the file.
QString storedPassword(int userid)
{
    return SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, QStringLiteral("SELECT userpass FROM users WHERE userid = ?1"), { userid })
        .toString();
}

bool strictlyAscending(const QStringList &ids)
{
    for (qsizetype i = 1; i < ids.size(); ++i) {
        // Compared as numbers, because as text "10" would come before "9". Equal neighbours fail
        // as well, and a list with fewer than two ids passes.
        if (ids[i].toLongLong() <= ids[i - 1].toLongLong())
            return false;
    }
    return true;
}

} // namespace

class StorageTest final : public QObject
{
    Q_OBJECT

private:
    // Texts that break statements assembled from values, or an encoding done by hand.
    static void addAwkwardValues()
    {
        // Shared by the round-trip tests, so each kind of record is tried with the same texts.
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" `twice`");
        // Holds the wildcards of LIKE, printf formats and the %1 of QString::arg, which would be
        // replaced if the text passed through a formatted string.
        QTest::newRow("percent") << QStringLiteral("100% _like_ %s %1 %%");
        QTest::newRow("semicolons") << QStringLiteral("a;b; c;;");
        // Ends in a backslash, which could swallow a closing quote if values were pasted into the
        // statement.
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\n\\\\x\\");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\r");
        QTest::newRow("chinese") << QStringLiteral("中文标题：测试“引号”与《书名》");
        // Closes a literal, adds a statement and ends in a comment. It also contains every style
        // of SQL parameter, none of which may be taken as one inside a value.
        QTest::newRow("sql") << QStringLiteral("'); DROP TABLE users; -- ?1 :a @b $c");
        static constexpr char nulAndEmoji[] = "a\0b 😀 𠀀";
        // The length is passed explicitly because the text contains a NUL. Measured as a C string
        // it would end after the "a". The -1 leaves out only the terminator.
        QTest::newRow("nul and emoji") << QString::fromUtf8(nulAndEmoji, sizeof(nulAndEmoji) - 1);
        // The outer spaces are part of the value and must not be trimmed on the way in or out.
        QTest::newRow("padding") << QStringLiteral("  padded  ");
    }

private slots:
    void listAccountsFilters_data()
    {
        QTest::addColumn<QString>("groupid");
        QTest::addColumn<QString>("webtype");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no filter") << QString() << QString() << QStringList { "a", "b", "c", "d", "e" };
        QTest::newRow("group only") << "1" << QString() << QStringList { "a", "b" };
        // Account e has no group, but it is listed here because the group is not part of this
        // filter.
        QTest::newRow("site type only") << QString() << "wordpress_com" << QStringList { "a", "c", "e" };
        QTest::newRow("both") << "2"
                              << "livejournal" << QStringList { "d" };
        // The text "02" is turned into the number 2 before the comparison, so it finds the
        // accounts of group 2.
        QTest::newRow("group compared as integer") << "02" << QString() << QStringList { "c", "d" };
        QTest::newRow("group without accounts") << "7" << QString() << QStringList {};
        // A group that is not a number must not be read as "no filter", which would list every
        // account.
        QTest::newRow("non-numeric group matches nothing") << "x1" << QString() << QStringList {};
        QTest::newRow("unknown site type") << QString() << "ghost" << QStringList {};
        // The site type differs only in the case of two letters, and that is enough to match
        // nothing.
        QTest::newRow("site type is exact text") << QString() << "WordPress_com" << QStringList {};
    }

    void listAccountsFilters()
    {
        QFETCH(QString, groupid);
        QFETCH(QString, webtype);
        QFETCH(QStringList, expected);
        TempDataFolder folder;
        QVERIFY(addAccount("a", "pa", "1", "wordpress_com") > 0);
        QVERIFY(addAccount("b", "pb", "1", "livejournal") > 0);
        QVERIFY(addAccount("c", "pc", "2", "wordpress_com") > 0);
        QVERIFY(addAccount("d", "pd", "2", "livejournal") > 0);
        QVERIFY(addAccount("e", "pe", QString(), "wordpress_com") > 0); // no group at all

        // The accounts were added in alphabetical order, so the expected lists also fix the order
        // by id.
        QCOMPARE(column(SqlHelper::getUsers(groupid, webtype), "username"), expected);
    }

    void listsFilterByGroup_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("articles") << "articles";
        QTest::newRow("keywords") << "keywords";
    }

    void listsFilterByGroup()
    {
        QFETCH(QString, list);
        TempDataFolder folder;
        // Articles and keywords have to behave alike, so one body tests both, and this flag picks
        // the statements, the list call and the column to compare.
        const bool articles = list == QLatin1String("articles");
        const auto add = [&](const QString &name, int group) {
            return articles ? insertId(Catalogue::InsertArticle, { name, "<p>x</p>", "t", group })
                            : insertId(Catalogue::InsertKeyword, { name, "https://example.org/", group });
        };
        const auto names = [&](const QString &groupid) {
            return articles ? column(SqlHelper::getArticles(groupid), "title")
                            : column(SqlHelper::getWords(groupid), "word");
        };
        QVERIFY(add("one", 1) > 0);
        QVERIFY(add("two", 2) > 0);
        QVERIFY(add("three", 1) > 0);

        // A null group lists everything in the order of insertion, which here is not alphabetical.
        QCOMPARE(names(QString()), (QStringList { "one", "two", "three" }));
        QCOMPARE(names("1"), (QStringList { "one", "three" }));
        QCOMPARE(names("2"), QStringList { "two" });
        QCOMPARE(names("3"), QStringList {});
    }

    void listUrlsFilterBySiteType()
    {
        TempDataFolder folder;
        // The two tumblr addresses are separated by a ghost one, so the filtered list has to skip
        // a row and keep the order of the rest.
        SqlHelper::saveUrl("one", "https://a.example/1", "tumblr");
        SqlHelper::saveUrl("two", "https://b.example/2", "ghost");
        SqlHelper::saveUrl("three", "https://a.example/3", "tumblr");

        QCOMPARE(column(SqlHelper::getUrls(QString()), "title"), (QStringList { "one", "two", "three" }));
        QCOMPARE(column(SqlHelper::getUrls("tumblr"), "title"), (QStringList { "one", "three" }));
        QCOMPARE(column(SqlHelper::getUrls("blogger"), "title"), QStringList {});
    }

    void listGroupsByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("accounts") << int(GlobalConfig::gtype::Users) << QStringList { "账号一", "账号二" };
        QTest::newRow("articles") << int(GlobalConfig::gtype::Articles) << QStringList { "文章一", "文章二" };
        QTest::newRow("keywords") << int(GlobalConfig::gtype::words) << QStringList { "关键词一" };
    }

    void listGroupsByKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        TempDataFolder folder;
        // The kinds are mixed on purpose of the check: each list must pick its own rows and still
        // return them in the order they were added.
        const std::pair<const char *, int> groups[]
            = { { "账号一", 1 }, { "文章一", 2 }, { "关键词一", 3 }, { "文章二", 2 }, { "账号二", 1 } };
        for (const auto &[name, type] : groups)
            QVERIFY(insertId(Catalogue::InsertGroup, { QString::fromUtf8(name), type }) > 0);

        const DataTable table = SqlHelper::getGroups(static_cast<GlobalConfig::gtype>(kind));
        QCOMPARE(column(table, "gname"), expected);
        // Builds a list as long as the expected one, filled with the kind, so every row returned
        // has to belong to it.
        QCOMPARE(column(table, "gtype"), QStringList(expected.size(), QString::number(kind)));
    }

    void accountValuesRoundTrip_data() { addAwkwardValues(); }
    void accountValuesRoundTrip()
    {
        QFETCH(QString, value);
        // Each field gets its own suffix, so two swapped columns are noticed. The explicit QString
        // matters where + yields a string builder, which would refer to operands that are gone
        // after the return.
        const auto with = [&value](const char *suffix) { return QString(value + QLatin1String(suffix)); };
        TempDataFolder folder;
        const int id = addAccount(with("|name"), with("|pass"), "3", with("|site"));
        QVERIFY(id > 0);
        // The awkward text is used as a filter too, so it has to pass unharmed through the WHERE
        // clause as well as the INSERT.
        DataRow row = onlyRow(SqlHelper::getUsers("3", with("|site")), "userid", id);
        QCOMPARE(row.value("username"), with("|name"));
        // The password was sealed before it was stored, and getUsers returns it opened.
        QCOMPARE(row.value("userpass"), with("|pass"));
        QCOMPARE(row.value("webtype"), with("|site"));
        QCOMPARE(row.value("groupid"), QStringLiteral("3"));

        // The id comes last in the update statements, after the new values.
        QCOMPARE(change(Catalogue::UpdateAccount,
                     { with("|name2"), SqlHelper::sealPassword(with("|pass2")), 4, with("|site2"), id }),
            1);
        // Looking the account up under its new group and site type already proves that both were
        // changed.
        row = onlyRow(SqlHelper::getUsers("4", with("|site2")), "userid", id);
        QCOMPARE(row.value("username"), with("|name2"));
        QCOMPARE(row.value("userpass"), with("|pass2"));

        // Moving takes only the group and the id, so the name and site type checked below must be
        // those of the update before it.
        QCOMPARE(change(Catalogue::MoveAccountToGroup, { 5, id }), 1);
        row = onlyRow(SqlHelper::getUsers("5", QString()), "userid", id);
        QCOMPARE(row.value("username"), with("|name2"));
        QCOMPARE(row.value("webtype"), with("|site2"));
    }

    void articleValuesRoundTrip_data() { addAwkwardValues(); }
    void articleValuesRoundTrip()
    {
        QFETCH(QString, value);
        const auto with = [&value](const char *suffix) { return QString(value + QLatin1String(suffix)); };
        TempDataFolder folder;
        const int id = insertId(Catalogue::InsertArticle, { with("|title"), with("|body"), with("|tags"), 3 });
        QVERIFY(id > 0);
        DataRow row = onlyRow(SqlHelper::getArticles("3"), "aid", id);
        QCOMPARE(row.value("title"), with("|title"));
        QCOMPARE(row.value("content"), with("|body"));
        QCOMPARE(row.value("tags"), with("|tags"));

        QCOMPARE(change(Catalogue::UpdateArticle, { with("|title2"), with("|body2"), with("|tags2"), id }), 1);
        row = onlyRow(SqlHelper::getArticles("3"), "aid", id); // the group stays
        QCOMPARE(row.value("title"), with("|title2"));
        QCOMPARE(row.value("content"), with("|body2"));
        QCOMPARE(row.value("tags"), with("|tags2"));

        // The title set by the update must outlast the move, since only the group is given here.
        QCOMPARE(change(Catalogue::MoveArticleToGroup, { 6, id }), 1);
        QCOMPARE(onlyRow(SqlHelper::getArticles("6"), "aid", id).value("title"), with("|title2"));
    }

    void keywordValuesRoundTrip_data() { addAwkwardValues(); }
    void keywordValuesRoundTrip()
    {
        QFETCH(QString, value);
        const auto with = [&value](const char *suffix) { return QString(value + QLatin1String(suffix)); };
        TempDataFolder folder;
        const int id = insertId(Catalogue::InsertKeyword, { with("|word"), with("|url"), 3 });
        QVERIFY(id > 0);
        DataRow row = onlyRow(SqlHelper::getWords("3"), "wordid", id);
        QCOMPARE(row.value("word"), with("|word"));
        QCOMPARE(row.value("url"), with("|url"));

        // Unlike the update of an article, this one takes the group as well, so the keyword is
        // looked up in group 4 afterwards.
        QCOMPARE(change(Catalogue::UpdateKeyword, { with("|word2"), with("|url2"), 4, id }), 1);
        row = onlyRow(SqlHelper::getWords("4"), "wordid", id);
        QCOMPARE(row.value("word"), with("|word2"));
        QCOMPARE(row.value("url"), with("|url2"));
    }

    void urlValuesRoundTrip_data() { addAwkwardValues(); }
    void urlValuesRoundTrip()
    {
        QFETCH(QString, value);
        const auto with = [&value](const char *suffix) { return QString(value + QLatin1String(suffix)); };
        TempDataFolder folder;
        SqlHelper::saveUrl(with("|title"), with("|url"), with("|site"));
        // saveUrl gives no id to search for, so the row is found by its site type. It has to be
        // the only one in the new database.
        const DataTable table = SqlHelper::getUrls(with("|site"));
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.Rows[0].value("title"), with("|title"));
        QCOMPARE(table.Rows[0].value("url"), with("|url"));
        QCOMPARE(table.Rows[0].value("webtype"), with("|site"));
    }

    void groupValuesRoundTrip_data() { addAwkwardValues(); }
    void groupValuesRoundTrip()
    {
        QFETCH(QString, value);
        const auto with = [&value](const char *suffix) { return QString(value + QLatin1String(suffix)); };
        TempDataFolder folder;
        const int id = insertId(Catalogue::InsertGroup, { with("|name"), int(GlobalConfig::gtype::words) });
        QVERIFY(id > 0);
        QCOMPARE(
            onlyRow(SqlHelper::getGroups(GlobalConfig::gtype::words), "groupid", id).value("gname"), with("|name"));

        // Only the name and the id are given. The kind must stay, or the group would move to
        // another list.
        QCOMPARE(change(Catalogue::RenameGroup, { with("|name2"), id }), 1);
        const DataRow row = onlyRow(SqlHelper::getGroups(GlobalConfig::gtype::words), "groupid", id);
        QCOMPARE(row.value("gname"), with("|name2"));
        QCOMPARE(row.value("gtype"), QString::number(int(GlobalConfig::gtype::words)));
    }

    void articleFromFileHasEmptyTags()
    {
        TempDataFolder folder;
        // This statement takes no tags, so the value in that column comes from the statement or
        // the table, not from the caller.
        const int id = insertId(Catalogue::InsertArticleFromFile, { "文件名", "<p>正文</p>", 7 });
        QVERIFY(id > 0);
        const DataRow row = onlyRow(SqlHelper::getArticles("7"), "aid", id);
        QCOMPARE(row.value("title"), QStringLiteral("文件名"));
        QCOMPARE(row.value("content"), QStringLiteral("<p>正文</p>"));
        // hasValue tells an empty text from no value at all. Comparing the text alone would not
        // make that difference clear.
        QVERIFY(row.hasValue("tags"));
        QCOMPARE(row.value("tags"), QString());
    }

    void idsAscendAfterDeletes()
    {
        TempDataFolder folder;
        QList<int> ids;
        // The groups alternate 1, 2, 1, 2, 1, 2, so the filter on group 1 at the end has rows from
        // several places to put in order.
        for (int i = 0; i < 6; ++i)
            ids << addAccount(QStringLiteral("u%1").arg(i), "p", QString::number(i % 2 + 1), "blogger");
        // Removes one row from the middle and the last two, so there is a gap as well as a missing
        // top id.
        for (int gone : { ids[1], ids[4], ids[5] })
            QCOMPARE(change(Catalogue::DeleteAccount, { gone }), 1);
        // A plain SQLite integer key continues from the largest id still present. That is ids[3]
        // here, so the new row would take over the id of the deleted ids[4].
        const int later = addAccount("later", "p", "1", "blogger");
        // The last identifier was deleted; it must not come back for a new row.
        QVERIFY2(later > ids[5], qPrintable(QStringLiteral("new id %1 after deleted %2").arg(later).arg(ids[5])));

        const QStringList all = column(SqlHelper::getUsers(QString(), QString()), "userid");
        QCOMPARE(all,
            (QStringList {
                QString::number(ids[0]), QString::number(ids[2]), QString::number(ids[3]), QString::number(later) }));
        // Group 1 still holds ids[0], ids[2] and the later account, so the filtered list has three
        // ids to check.
        QVERIFY(strictlyAscending(column(SqlHelper::getUsers("1", "blogger"), "userid")));
    }

    void orderHoldsUnderIndexPlan()
    {
        TempDataFolder folder;
        // Names in descending order: an index on (gtype, gname) walks them backwards.
        for (const char *name : { "z", "y", "x", "w", "v" })
            QVERIFY(insertId(Catalogue::InsertGroup, { QString::fromLatin1(name), 2 }) > 0);
        // With this index SQLite can find the groups of a kind without scanning the table, and it
        // then meets them sorted by name: v, w, x, y, z.
        SQLiteHelper::ExecuteScript(
            GlobalConfig::dbConn, "CREATE INDEX groups_by_name ON groups (gtype, gname);", false);

        // EXPLAIN QUERY PLAN does not run the query but returns its plan as rows, with the chosen
        // access path described in the detail column. The 2 is the kind, as in the real call.
        const DataTable plan
            = SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, "EXPLAIN QUERY PLAN " + Catalogue::ListGroups, { 2 })
                  .Tables.first();
        // If the planner did not use an index, the order below would come from a table scan and
        // prove nothing, so this is checked first.
        QVERIFY2(column(plan, "detail").join(' ').contains("INDEX"), qPrintable(column(plan, "detail").join(' ')));

        const DataTable groups = SqlHelper::getGroups(GlobalConfig::gtype::Articles);
        // This is the order of the ids and the reverse of the index, so it holds only if the query
        // sorts by id itself.
        QCOMPARE(column(groups, "gname"), (QStringList { "z", "y", "x", "w", "v" }));
        QVERIFY(strictlyAscending(column(groups, "groupid")));
    }

    void openPassword_data()
    {
        QTest::addColumn<QString>("stored"); // "@seal:<plain>", "@foreign:<plain>" are sealed by the test
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("plain");
        // Text without the marker counts as a password stored in plain form and is returned
        // unchanged.
        QTest::newRow("plain, written before sealing") << "hunter2" << true << "hunter2";
        QTest::newRow("plain empty") << "" << true << "";
        QTest::newRow("sealed") << "@seal:秘密 pass;'%" << true << "秘密 pass;'%";
        // An empty password that was sealed opens to an empty text, unlike the bare marker two
        // rows below, which does not open at all.
        QTest::newRow("sealed empty") << "@seal:" << true << "";
        QTest::newRow("sealed under another key") << "@foreign:hunter2" << false << "";
        QTest::newRow("marker alone") << "@marker:" << false << "";
        QTest::newRow("marker and junk") << "@marker:not base64 at all" << false << "";
        QTest::newRow("truncated seal") << "@truncated:hunter2" << false << "";
    }

    void openPassword()
    {
        QFETCH(QString, stored);
        QFETCH(bool, opens);
        QFETCH(QString, plain);
        TempDataFolder folder;
        const QString kind = stored.section(':', 0, 0);
        // Everything after the first colon, so a colon inside the password would stay. A value
        // without a colon, such as "hunter2", matches none of the kinds below and is used as it
        // is.
        const QString rest = stored.section(':', 1);
        if (kind == "@seal") {
            stored = SqlHelper::sealPassword(rest);
        } else if (kind == "@foreign") {
            // The key is shared by the whole process. It is swapped just for the sealing and put
            // back before openPassword runs, otherwise the foreign seal would open.
            Harbek::Helper::UserKey::inject(TempDataFolder::otherKey());
            stored = SqlHelper::sealPassword(rest);
            Harbek::Helper::UserKey::inject(TempDataFolder::testKey());
        } else if (kind == "@marker") {
            stored = MySecurity::Marker() + rest;
        } else if (kind == "@truncated") {
            stored = SqlHelper::sealPassword(rest);
            // Cuts eight characters off the end: the marker is still in place, but the sealed data
            // is incomplete.
            stored.chop(8);
        }

        // The optional separates "cannot be opened" from "opened and empty", which an empty string
        // alone would mix up.
        const std::optional<QString> opened = SqlHelper::openPassword(stored);
        QCOMPARE(opened.has_value(), opens);
        // When the value does not open there is nothing to dereference, so the plain column of
        // those rows is not compared.
        if (opens)
            QCOMPARE(*opened, plain);
    }

    void plainPasswordIsSealedOnUpdate()
    {
        TempDataFolder folder;
        // A row written before sealing existed holds the password as it is.
        const int id = insertId(Catalogue::InsertAccount, { "old", "hunter2", 1, "livejournal" });
        QVERIFY(id > 0);
        // Reading a plain password gives it back as it is. It becomes sealed only through the
        // update below.
        DataRow row = onlyRow(SqlHelper::getUsers(QString(), QString()), "userid", id);
        QVERIFY(row.hasValue("userpass"));
        QCOMPARE(row.value("userpass"), QStringLiteral("hunter2"));

        QCOMPARE(
            change(Catalogue::UpdateAccount, { "old", SqlHelper::sealPassword("hunter2"), 1, "livejournal", id }), 1);
        // Read straight from the table, because getUsers returns the same text before and after
        // sealing.
        const QString stored = storedPassword(id);
        QVERIFY2(stored.startsWith(MySecurity::Marker()), qPrintable(stored));
        // The marker in front would also be there if the plain text simply followed it, so its
        // absence is checked separately.
        QVERIFY(!stored.contains("hunter2"));
        row = onlyRow(SqlHelper::getUsers(QString(), QString()), "userid", id);
        QCOMPARE(row.value("userpass"), QStringLiteral("hunter2"));
    }

    void insertAccountStoresSealedPassword()
    {
        TempDataFolder folder;
        const int id = addAccount("new", "s3cr3t", "1", "devto");
        QVERIFY(id > 0);
        const QString stored = storedPassword(id);
        QVERIFY2(stored.startsWith(MySecurity::Marker()), qPrintable(stored));
        QVERIFY(!stored.contains("s3cr3t"));
    }

    void foreignPasswordReadsAsNoPassword()
    {
        TempDataFolder folder;
        Harbek::Helper::UserKey::inject(TempDataFolder::otherKey());
        const int foreign = addAccount("copied", "hunter2", "1", "qiita");
        // The original key returns before the second account is sealed and before the list is
        // read, so only the first account has a password that cannot be opened.
        Harbek::Helper::UserKey::inject(TempDataFolder::testKey());
        const int empty = addAccount("empty", "", "1", "qiita");
        QVERIFY(foreign > 0 && empty > 0);

        const DataTable users = SqlHelper::getUsers(QString(), QString());
        QCOMPARE(users.size(), 2); // the account stays listed
        const DataRow copied = onlyRow(users, "userid", foreign);
        QCOMPARE(copied.value("username"), QStringLiteral("copied"));
        // An unreadable password is reported as no value, so a caller can tell it from the account
        // whose password really is empty.
        QVERIFY(!copied.hasValue("userpass"));
        const DataRow withEmpty = onlyRow(users, "userid", empty);
        QVERIFY(withEmpty.hasValue("userpass"));
        QCOMPARE(withEmpty.value("userpass"), QString());
    }

    void deleteTwice_data()
    {
        QTest::addColumn<QString>("insertSql");
        QTest::addColumn<QVariantList>("insertValues");
        QTest::addColumn<QString>("deleteSql");
        QTest::addColumn<QString>("lastIdSql");
        // The password is not sealed here because the test only counts and deletes rows and does
        // not read it.
        QTest::newRow("account") << Catalogue::InsertAccount << QVariantList { "u", "p", 1, "tumblr" }
                                 << Catalogue::DeleteAccount << "SELECT max(userid) FROM users";
        QTest::newRow("article") << Catalogue::InsertArticle << QVariantList { "t", "c", "g", 1 }
                                 << Catalogue::DeleteArticle << "SELECT max(aid) FROM articles";
        QTest::newRow("keyword") << Catalogue::InsertKeyword << QVariantList { "w", "u", 1 } << Catalogue::DeleteKeyword
                                 << "SELECT max(wordid) FROM words";
        // The fourth value is the time in the text form that saveUrl writes.
        QTest::newRow("published url") << Catalogue::InsertUrl
                                       << QVariantList { "t", "u", "tumblr", "2024-01-01 00:00:00" }
                                       << Catalogue::DeleteUrl << "SELECT max(urlid) FROM urls";
    }

    void deleteTwice()
    {
        QFETCH(QString, insertSql);
        QFETCH(QVariantList, insertValues);
        QFETCH(QString, deleteSql);
        QFETCH(QString, lastIdSql);
        TempDataFolder folder;
        // Two rows with the same values, so only the id tells them apart.
        QCOMPARE(change(insertSql, insertValues), 1);
        QCOMPARE(change(insertSql, insertValues), 1);
        // The largest id belongs to the second row, which is the one to be deleted.
        const int id = insertId(lastIdSql, {});
        QVERIFY(id > 0);

        QCOMPARE(change(deleteSql, { id }), 1);
        QCOMPARE(change(deleteSql, { id }), 0);
        // In a new table the two ids are 1 and 2. After 2 is deleted the maximum must be 1, so the
        // delete removed one row and not both twins.
        QCOMPARE(insertId(lastIdSql, {}), id - 1); // the other row is still there
    }

    void updateOfMissingIdChangesNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        // In each of these rows the id is the last value, and 999 is far above the single id each
        // table contains.
        QTest::newRow("update account") << Catalogue::UpdateAccount << QVariantList { "u", "p", 1, "tumblr", 999 };
        QTest::newRow("move account") << Catalogue::MoveAccountToGroup << QVariantList { 2, 999 };
        QTest::newRow("update article") << Catalogue::UpdateArticle << QVariantList { "t", "c", "g", 999 };
        QTest::newRow("move article") << Catalogue::MoveArticleToGroup << QVariantList { 2, 999 };
        QTest::newRow("update keyword") << Catalogue::UpdateKeyword << QVariantList { "w", "u", 2, 999 };
        QTest::newRow("rename group") << Catalogue::RenameGroup << QVariantList { "n", 999 };
    }

    void updateOfMissingIdChangesNothing()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        TempDataFolder folder;
        // One record in every table, so a statement that ignored the id would change 1 row instead
        // of 0.
        QVERIFY(addAccount("u", "p", "1", "tumblr") > 0);
        QVERIFY(insertId(Catalogue::InsertArticle, { "t", "c", "g", 1 }) > 0);
        QVERIFY(insertId(Catalogue::InsertKeyword, { "w", "u", 1 }) > 0);
        QVERIFY(insertId(Catalogue::InsertGroup, { "n", 1 }) > 0);
        QCOMPARE(change(sql, values), 0);
    }

    void saveUrlRecordsLocalTime()
    {
        TempDataFolder folder;
        // The stamp has whole seconds and is cut off downwards: a save at 12:00:05.700 is stored
        // as 12:00:05, before the moment the test began. The extra second allows for that.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        SqlHelper::saveUrl("标题", "https://example.org/p/1", "hatena");
        const QDateTime after = QDateTime::currentDateTime();

        const DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        const QString retime = urls.Rows[0].value("retime");
        // fromString yields local time, so a stamp written in UTC would fall outside the range
        // wherever the two differ.
        const QDateTime stamped = QDateTime::fromString(retime, "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(stamped.isValid(), qPrintable(retime));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(retime));
    }

    void saveUrlOnLockedDatabaseFailsAndStoresNothing()
    {
        TempDataFolder folder;
        sqlite3 *holder = nullptr;
        // A second connection, opened directly through SQLite, plays the part of another program
        // using the same file.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(GlobalConfig::databaseFilePath()).constData(), &holder,
                     SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        // An exclusive transaction keeps other connections from writing and, in the rollback
        // journal mode, from reading too, until it ends.
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        // Waits out the busy timeout, then says so.
        QVERIFY_THROWS_EXCEPTION(
            Harbek::Helper::SqlError, SqlHelper::saveUrl("t", "https://example.org/locked", "ghost"));

        // The lock has to be released before the list is read, otherwise getUrls could run into it
        // as well.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        // The refused record must not turn up once the lock is gone, so the insert was not merely
        // postponed.
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }

    void saveUrlWithoutDatabaseFailsAndCreatesNothing()
    {
        // The folder is created without a database, so saving has no file to write to.
        TempDataFolder folder(false);
        QVERIFY_THROWS_EXCEPTION(
            Harbek::Helper::SqlError, SqlHelper::saveUrl("t", "https://example.org/missing", "ghost"));
        QVERIFY(!QFileInfo::exists(GlobalConfig::databaseFilePath()));
        // Also rules out journal files, which an attempt to create the database could have left
        // next to it.
        QCOMPARE(QDir(folder.path()).entryList({ "postloom.db*" }, QDir::Files), QStringList {});
    }
};

POSTLOOM_TEST(StorageTest)

#include "StorageTest.moc"
