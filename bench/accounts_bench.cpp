// Accounts benchmark: importing and listing 100,000 accounts.
//
//   accounts_import          an account list file read, split, sealed and inserted by the
//                            import (AccountImport: batches of 1,000, each record its own insert)
//   accounts_import_ref      the same rows inserted with sealing in one transaction (the reference)
//   accounts_getrun          UserControl_Users::GetRun over every account, up to the list painted
//   accounts_getrun_ref      the same rows read straight through sqlite3 into text and every
//                            password opened (the reference)
//   accounts_getrun_memory   what the listed accounts add to the resident memory of a shown,
//                            empty page
//
// The listing runs in a child process of its own (this program started again with `getrun`),
// so the memory the import freed cannot hide what the list takes.
//
// Usage: accounts_bench [rows]   (default 100000)

#include "accounts/UserControl_Users.h"
#include "accounts/import/AccountImport.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using Harbek::Helper::SQLiteHelper;

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "CHECK FAILED: %s\n", what);
        ++failures;
    }
}

double millis(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QString userName(int i)
{
    return QStringLiteral("user%1@example.org").arg(i, 6, 10, QLatin1Char('0'));
}

QString password(int i)
{
    return QStringLiteral("pässwörd-%1-'\";%").arg(i);
}

const QString kWebType = QStringLiteral("ghost");

// The heap in use in MB (what the program holds, without the allocator's free space); -1
// where the allocator does not say.
double heapInUseMB()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// Resident memory in MB; -1 where the platform does not say.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void usePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
}

void injectKey()
{
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
}

// The child: lists the accounts of `folder` on a shown page, then reads them raw.
int runGetRun(const QString &folder, int rows)
{
    injectKey();
    GlobalConfig::setDataFolder(folder);
    GlobalConfig::LoadRun();

    UserControl_Users page;
    page.resize(765, 330);
    page.show();
    QCoreApplication::processEvents();
    page.repaint();
    const double before = residentMB();
    const double heapBefore = heapInUseMB();
    const double getRun = millis([&] {
        page.GetRun();
        page.repaint();
    });
    const double after = residentMB();
    const double heapAfter = heapInUseMB();

    const auto *model = page.listView1->rows();
    check(model->rowCount() == rows, "GetRun lists every account");
    if (model->rowCount() == rows) {
        for (int i : { 0, rows / 2, rows - 1 }) {
            const Harbek::ConfigFrm::ListRow &row = model->row(i);
            check(row.at(0).text == QString::number(i + 1), "rows in userid order");
            check(row.at(1).text == userName(i), "login name shown");
            check(row.at(1).tag.toString() == password(i), "password carried, opened");
            check(row.at(2).tag.toString() == kWebType, "site-type key carried");
            check(row.at(3).tag.toString() == QStringLiteral("1"), "group id carried");
            check(!row.at(3).text.contains(QStringLiteral("（")), "group label found");
        }
    }
    check(page.ComboBox_Group->count() == 3, "group filter: all, one group, manage");

    const QByteArray path = QFile::encodeName(SQLiteHelper::DatabasePath(GlobalConfig::dbConn));
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "raw open");
    std::vector<QStringList> raw;
    const double rawRead = millis([&] {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT userid, username, userpass, webtype, groupid FROM users ORDER BY userid", -1, &stmt, nullptr);
        raw.reserve(size_t(rows));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            row.reserve(5);
            for (int c = 0; c < 5; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                row << QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
            }
            row[2] = Harbek::Helper::MySecurity::SDecryptString(row[2]);
            raw.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
    });
    sqlite3_close(db);
    check(raw.size() == size_t(rows), "raw read sees every row");
    if (!raw.empty())
        check(raw.back().at(2) == password(rows - 1), "raw read opens the password");

    SQLiteHelper::CloseThreadConnections();
    if (failures != 0)
        return 1;
    std::printf("%.3f %.3f %.3f %.3f\n", getRun, rawRead, before >= 0 && after >= 0 ? after - before : -1.0,
        heapBefore >= 0 && heapAfter >= 0 ? heapAfter - heapBefore : -1.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("getrun"))
        return runGetRun(args.at(2), args.at(3).toInt());

    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    if (rows < 2) {
        std::fprintf(stderr, "accounts_bench: rows must be at least 2\n");
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "accounts_bench: no temporary folder\n");
        return 2;
    }
    injectKey();

    try {
        // The file: CRLF line breaks, as an account list written on Windows.
        const QString file = root.filePath(QStringLiteral("accounts.txt"));
        {
            QString text;
            for (int i = 0; i < rows; ++i)
                text += userName(i) + AccountImport::FieldSeparator() + password(i) + QStringLiteral("\r\n");
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
                std::fprintf(stderr, "accounts_bench: cannot write %s\n", qPrintable(file));
                return 2;
            }
        }

        // Both ways once on a few rows first, so neither pays the first use of the key, the
        // statements or the file system alone.
        usePrivateFolder(root.filePath(QStringLiteral("warm-up")));
        SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
            for (int i = 0; i < 1000; ++i)
                SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount,
                    { userName(i), SqlHelper::sealPassword(password(i)), qlonglong(1), kWebType });
        });
        AccountImport::Store(
            AccountImport::Parse(AccountImport::ReadFile(file)).mid(0, 1000), QStringLiteral("1"), kWebType);

        const QString refFolder = root.filePath(QStringLiteral("reference"));
        usePrivateFolder(refFolder);
        const double importRef = millis([&] {
            SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
                for (int i = 0; i < rows; ++i)
                    SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount,
                        { userName(i), SqlHelper::sealPassword(password(i)), qlonglong(1), kWebType });
            });
        });
        check(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users")).toInt()
                == rows,
            "reference stored every row");

        const QString importFolder = root.filePath(QStringLiteral("import"));
        usePrivateFolder(importFolder);
        SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup,
            { QStringLiteral("导入组"), int(GlobalConfig::gtype::Users) });
        int stored = 0;
        const double import = millis([&] {
            const QList<ImportedAccount> records = AccountImport::Parse(AccountImport::ReadFile(file));
            stored = AccountImport::Store(records, QStringLiteral("1"), kWebType);
        });
        check(stored == rows, "import stored every record");
        const Harbek::Helper::DataTable users = SqlHelper::getUsers(QStringLiteral("1"), kWebType);
        check(users.size() == rows, "imported rows are in the group and site type");
        if (users.size() == rows)
            for (int i : { 0, rows / 2, rows - 1 }) {
                check(users.Rows.at(i)[QStringLiteral("username")] == userName(i), "imported name, in file order");
                check(users.Rows.at(i)[QStringLiteral("userpass")] == password(i), "imported password, no CR");
            }
        SQLiteHelper::CloseThreadConnections();

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("getrun"), importFolder, QString::number(rows) });
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "accounts_bench: the listing run failed\n");
            return 1;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        check(figures.size() == 4, "the listing run reports its figures");
        if (failures != 0)
            return 1;
        const double getRun = figures.at(0).toDouble();
        const double rawRead = figures.at(1).toDouble();
        const double memory = figures.at(2).toDouble();
        const double heap = figures.at(3).toDouble();

        std::printf("BENCH accounts_import %.1f ms\n", import);
        std::printf("BENCH accounts_import_ref %.1f ms\n", importRef);
        std::printf("BENCH accounts_getrun %.1f ms\n", getRun);
        std::printf("BENCH accounts_getrun_ref %.1f ms\n", rawRead);
        std::printf("BENCH accounts_getrun_memory %.1f MB\n", memory);
        std::printf("BENCH accounts_getrun_heap %.1f MB\n", heap);
        std::printf("RATIO accounts_import %.2f goal <= 3\n", import / importRef);
        std::printf("RATIO accounts_getrun %.2f goal <= 2.5\n", getRun / rawRead);
        if (memory > 60)
            std::fprintf(stderr, "accounts_bench: the listed accounts take %.1f MB, above the 60 MB goal\n", memory);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "accounts_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
