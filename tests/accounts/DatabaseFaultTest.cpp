// The commands of the pages while the database fails under them: the file deleted or
// replaced by something that is no database, the folder read-only, another program holding
// the lock past the busy timeout, the disk full. A command the fault stops says so in its
// Part's message, with the reason in the operator's words (or, where its Part shows nothing,
// in the log), and leaves both the list and the database as they were; a command the fault
// does not concern works as always.

#include "accounts/UserControl_Users.h"
#include "articles/UserControl_Article.h"
#include "keywords/FormWordEdit.h"
#include "keywords/UserControl_Urls.h"
#include "keywords/UserControl_Words.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <variant>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

// Runs every pairing of a database fault and a page command as one data-driven test row. A row
// fills a temporary database, loads the page the command belongs to, brings the fault about,
// triggers the command and then lets go of the fault. Two functions state the expectation: stops()
// tells whether the command must fail, reasonOf() which words the message must contain. The test
// compares these with the recorded dialogs, the log, the list and the table. The order matters:
// seeding and loading need a healthy database, and the final count must come after the fault has
// been released.
enum class Fault { Missing, NotADatabase, ReadOnly, Locked, Full };
// ReloadAccounts is the one command here that only reads, which is why stops() and the expected
// counts treat it apart from the others.
enum class Command { DeleteKeyword, DeleteUrl, DeleteArticle, DeleteAccount, AddKeyword, ReloadAccounts };

// What the test database holds before the fault: one record in every table.
struct Seed
{
    // Both identifiers are kept as text, the form the combo box label is built from; seed()
    // converts them to int where an insert binds them.
    QString keywordGroup;
    QString accountGroup;
};

// Needs the temporary data folder in place and must run before a page loads. The groups go in
// first because the keyword and the account refer to the identifiers these inserts return.
Seed seed()
{
    const auto scalar = [](const QString &sql, const QVariantList &values) {
        return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, sql, values).toString();
    };
    Seed s;
    s.keywordGroup = scalar(Catalogue::InsertGroup, { QStringLiteral("关键词组"), int(GlobalConfig::gtype::words) });
    s.accountGroup = scalar(Catalogue::InsertGroup, { QStringLiteral("账号组"), int(GlobalConfig::gtype::Users) });
    scalar(Catalogue::InsertKeyword,
        { QStringLiteral("手机"), QStringLiteral("https://a.example/"), s.keywordGroup.toInt() });
    SqlHelper::saveUrl(QStringLiteral("旧文章"), QStringLiteral("https://blog.example/1"), QStringLiteral("ghost"));
    scalar(Catalogue::InsertArticle, { QStringLiteral("标题"), QStringLiteral("<p>正文</p>"), QString(), 1 });
    scalar(Catalogue::InsertAccount,
        { QStringLiteral("zhang"), SqlHelper::sealPassword(QStringLiteral("pw")), s.accountGroup.toInt(),
            QStringLiteral("ghost") });
    return s;
}

// The table name is put into the SQL text because SQLite cannot bind an identifier as a parameter;
// pass only fixed names such as those chosen at the end of the test.
int rowsOf(const char *table)
{
    return SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
        .toInt();
}

// Brings a fault about for the length of a scope. ReadOnly, Locked and Full live in a guard object
// that is destroyed with this one; Missing and NotADatabase change the file itself, so their
// effect outlasts the scope.
class Under final
{
public:
    explicit Under(Fault fault)
    {
        switch (fault) {
        case Fault::Missing:
            FaultSupport::removeDatabase();
            break;
        case Fault::NotADatabase:
            // A run of one letter lacks the header string every SQLite file begins with, so the
            // file exists but cannot be read as a database.
            FaultSupport::replaceDatabase(QByteArray(8192, 'z'));
            break;
        case Fault::ReadOnly:
            m_state = std::make_unique<FaultSupport::ReadOnlyDataFolder>();
            break;
        case Fault::Locked:
            // Shortened first, so that a command meeting the lock fails soon instead of waiting
            // out the normal timeout in every locked row.
            FaultSupport::shortenBusyTimeout(100);
            m_state = std::make_unique<FaultSupport::DatabaseLock>();
            break;
        case Fault::Full:
            m_state = std::make_unique<FaultSupport::DatabaseFull>();
            break;
        }
    }
    // False only when the folder could not be made read-only; for the other faults there is no
    // guard to ask and the answer is true.
    bool holds() const
    {
        const auto *readOnly = std::get_if<std::unique_ptr<FaultSupport::ReadOnlyDataFolder>>(&m_state);
        return !readOnly || (*readOnly)->holds();
    }

private:
    // Stays at monostate for Missing and NotADatabase, which have nothing to release.
    std::variant<std::monostate, std::unique_ptr<FaultSupport::ReadOnlyDataFolder>,
        std::unique_ptr<FaultSupport::DatabaseLock>, std::unique_ptr<FaultSupport::DatabaseFull>>
        m_state;
};

// Whether `fault` stops `command`. Reads go on under a lock and on a full disk; deletes go on
// on a full disk (they free pages, they need none).
bool stops(Fault fault, Command command)
{
    switch (fault) {
    case Fault::Missing:
    case Fault::NotADatabase:
    // Stops even the reload, although that only reads.
    case Fault::ReadOnly:
        return true;
    case Fault::Locked:
        return command != Command::ReloadAccounts;
    case Fault::Full:
        return command == Command::AddKeyword;
    }
    return true;
}

// Gives only a fragment, which the test looks for inside the whole message, so the wording around
// it may change freely.
QString reasonOf(Fault fault)
{
    switch (fault) {
    case Fault::Missing:
        return QStringLiteral("文件不存在");
    case Fault::NotADatabase:
        return QStringLiteral("不是有效的数据库");
    case Fault::ReadOnly:
        return QStringLiteral("只读");
    case Fault::Locked:
        return QStringLiteral("锁定");
    case Fault::Full:
        return QStringLiteral("数据库已满");
    }
    return QString();
}

} // namespace

// QTest::addColumn and QFETCH need both enums known to Qt's meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Command)

class DatabaseFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Dialogs::setNonInteractive(true);
        GlobalConfig::LoadRun();
    }
    // QtTest calls this before each row, so no row sees the dialogs of the one before.
    void init() { Dialogs::clearShown(); }

    // Five faults times six commands give 30 rows, named like "locked, add keyword".
    void commandUnderFault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Command>("command");
        const QList<std::pair<const char *, Fault>> faults
            = { { "missing file", Fault::Missing }, { "not a database", Fault::NotADatabase },
                  { "read-only folder", Fault::ReadOnly }, { "locked", Fault::Locked }, { "full", Fault::Full } };
        const QList<std::pair<const char *, Command>> commands
            = { { "delete keyword", Command::DeleteKeyword }, { "delete published URL", Command::DeleteUrl },
                  { "delete article", Command::DeleteArticle }, { "delete account", Command::DeleteAccount },
                  { "add keyword", Command::AddKeyword }, { "reload accounts", Command::ReloadAccounts } };
        for (const auto &[faultName, fault] : faults) {
            for (const auto &[commandName, command] : commands)
                QTest::addRow("%s, %s", faultName, commandName) << fault << command;
        }
    }
    void commandUnderFault()
    {
        QFETCH(Fault, fault);
        QFETCH(Command, command);
        // Declared before the pages and therefore destroyed after them.
        TempDataFolder folder;
        const Seed seeded = seed();
        const bool stopped = stops(fault, command);
        const QString reason = reasonOf(fault);

        // All four pages are built, but only the one the command belongs to is loaded.
        UserControl_Words words;
        UserControl_Urls urls;
        UserControl_Article articles;
        UserControl_Users accounts;
        Harbek::ConfigFrm::ListView *list = nullptr;
        switch (command) {
        case Command::DeleteKeyword:
        case Command::AddKeyword:
            words.GetRun();
            list = words.listView1;
            break;
        case Command::DeleteUrl:
            urls.GetRun();
            list = urls.listView1;
            break;
        case Command::DeleteArticle:
            articles.GetRun();
            list = articles.listView1;
            break;
        case Command::DeleteAccount:
        case Command::ReloadAccounts:
            accounts.GetRun();
            list = accounts.listView1;
            break;
        }
        // Proves the seeded record was loaded; without this, an empty list after a delete could
        // pass for success.
        QCOMPARE(ListReader::rows(list->model()), 1);
        list->selectRows({ 0 });
        // Drops whatever loading the page may have shown, so that the warnings counted below come
        // from the command alone.
        Dialogs::clearShown();
        QSignalSpy log(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);

        {
            // The inner scope ends the fault before the results are read.
            const Under under(fault);
            if (!under.holds())
                QSKIP("the data folder cannot be made read-only here");
            switch (command) {
            case Command::DeleteKeyword:
                words.删除选中ToolStripMenuItem->trigger();
                break;
            case Command::DeleteUrl:
                urls.删除记录ToolStripMenuItem->trigger();
                break;
            case Command::DeleteArticle:
                articles.删除文章ToolStripMenuItem->trigger();
                break;
            case Command::DeleteAccount:
                // The answer must be waiting before the trigger, since this command asks for
                // confirmation.
                Dialogs::setNextAnswer(QMessageBox::Yes);
                accounts.删除选中帐号ToolStripMenuItem->trigger();
                break;
            case Command::AddKeyword:
                // Set up before the trigger because the modal form keeps trigger() from returning
                // until it is closed.
                whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
                    // The 30000 letters make the record too big for the free space of an existing
                    // page at SQLite's default page size, so the insert needs new pages and fails
                    // on a full disk. A short keyword might still fit.
                    d->textBox1->setText(QStringLiteral("平板 ") + QString(30000, QLatin1Char('k')));
                    d->textBox2->setText(QStringLiteral("https://b.example/"));
                    d->comboBox1->setCurrentIndex(d->comboBox1->findText(
                        GlobalConfig::MakeLabel(QStringLiteral("关键词组"), seeded.keywordGroup)));
                    d->button1->click();
                });
                words.添加关键词ToolStripMenuItem->trigger();
                break;
            case Command::ReloadAccounts:
                accounts.button1->click();
                break;
            }
        }

        // What the operator is told.
        QStringList warnings;
        // Only warnings count; a confirmation question shown with another icon is no sign of
        // failure.
        for (const Dialogs::Shown &shown : Dialogs::shown()) {
            if (shown.icon == Dialogs::Icon::Warning)
                warnings << shown.text;
        }
        QStringList logged;
        for (const QList<QVariant> &line : std::as_const(log))
            logged << line.at(2).toString();
        if (!stopped) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        } else if (command == Command::DeleteAccount) {
            // Its Part shows nothing for a row it could not delete; the log says why.
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
            QVERIFY2(logged.join(QLatin1Char('\n')).contains(reason), qPrintable(logged.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.front().contains(reason), qPrintable(warnings.front()));
        }

        // What the list and the database hold afterwards.
        const bool removes = command == Command::DeleteKeyword || command == Command::DeleteUrl
            || command == Command::DeleteArticle || command == Command::DeleteAccount;
        // Starts from the one seeded record. On a full disk a delete runs and gives 0, while
        // adding a keyword is stopped and leaves 1; where nothing stops it, adding gives 2.
        int expected = 1;
        if (!stopped && removes)
            expected = 0;
        else if (!stopped && command == Command::AddKeyword)
            expected = 2;
        if (command == Command::ReloadAccounts && stopped)
            QCOMPARE(ListReader::rows(list->model()), 0); // a list that could not be read shows nothing
        else
            QCOMPARE(ListReader::rows(list->model()), expected);
        if (fault == Fault::Missing || fault == Fault::NotADatabase)
            return; // nothing to compare with: the file is gone or foreign
        // Makes the count below use a newly opened connection instead of one that lived through
        // the fault.
        SQLiteHelper::CloseThreadConnections();
        // The default serves both account commands, which reach the default branch below.
        const char *table = "users";
        switch (command) {
        case Command::DeleteKeyword:
        case Command::AddKeyword:
            table = "words";
            break;
        case Command::DeleteUrl:
            table = "urls";
            break;
        case Command::DeleteArticle:
            table = "articles";
            break;
        default:
            break;
        }
        // A reload must leave the account stored even where the list came out empty, as with the
        // read-only folder.
        QCOMPARE(rowsOf(table), command == Command::ReloadAccounts ? 1 : expected);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
POSTLOOM_TEST(DatabaseFaultTest)
#include "DatabaseFaultTest.moc"
