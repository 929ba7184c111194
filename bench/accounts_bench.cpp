// Accounts benchmark: importing 100,000 accounts from a file, the way the operator does it.
//
//   accounts_import_100k_whole_path  the page's import command on a shown page with a group
//                                    and a site type chosen: the file chosen (through the
//                                    file dialog's hook), read, split, sealed, stored, and
//                                    the list reloaded and painted
//   accounts_import_100k_ref         the same file read and decoded, and the same rows
//                                    inserted with sealing in one transaction (the reference)
//   import_100k_into_1m_vs_empty     the same whole path into a folder that already holds ten
//                                    times as many accounts of the same site type (in another
//                                    group, so the list reloaded shows the same rows), against
//                                    it into an empty folder, measured in the same run: what
//                                    the duplicate check and the inserts pay for a large table
//
// Listing a million accounts is measured by pages_bench.
//
// Usage: accounts_bench [rows]   (default 100000)

#include "BenchCheck.h"
#include "accounts/UserControl_Users.h"
#include "accounts/import/AccountImport.h"
#include "sdk/ConfigFrm/Dialogs.h"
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
#include <stdexcept>
#include <vector>

using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

QString userName(int i)
{
    return QStringLiteral("user%1@example.org").arg(i, 6, 10, QLatin1Char('0'));
}

QString password(int i)
{
    return QStringLiteral("pässwörd-%1-'\";%").arg(i);
}

const QString kWebType = QStringLiteral("ghost");

void usePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
}

// Fills the folder's accounts table with `count` accounts of kWebType in group 2, straight
// through SQLite: one sealed password for all, as none is opened here.
void storeAccounts(int count)
{
    const QByteArray sealed = SqlHelper::sealPassword(QStringLiteral("old-password")).toUtf8();
    SQLiteHelper::CloseThreadConnections();
    sqlite3 *db = nullptr;
    if (sqlite3_open(GlobalConfig::databaseFilePath().toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the database to fill it");
    }
    sqlite3_exec(db, "PRAGMA cache_size=-200000; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO users (username, userpass, webtype, groupid) VALUES (?1, ?2, ?3, 2)", -1, &insert, nullptr);
    const QByteArray type = kWebType.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QStringLiteral("old%1@example.org").arg(i, 7, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, type.constData(), int(type.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot fill the database");
}

void injectKey()
{
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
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
    Harbek::ConfigFrm::Dialogs::setNonInteractive(true);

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

        // The reference: the file read and decoded, the rows sealed and inserted in one go.
        usePrivateFolder(root.filePath(QStringLiteral("reference")));
        const double reference = millis([&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            const QStringList lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
                for (const QString &line : lines) {
                    const qsizetype at = line.indexOf(AccountImport::FieldSeparator());
                    SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount,
                        { line.left(at), SqlHelper::sealPassword(line.mid(at + AccountImport::FieldSeparator().size())),
                            qlonglong(1), kWebType });
                }
            });
        });
        check(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users")).toInt()
                == rows,
            "reference stored every row");

        // The whole path: the menu command on a shown page, to the list painted. `stored`
        // accounts of the same site type are in the folder first, in another group.
        const auto importThroughPage = [&](const QString &name, int stored) {
            usePrivateFolder(root.filePath(name));
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup,
                { QStringLiteral("导入组"), int(GlobalConfig::gtype::Users) });
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup,
                { QStringLiteral("老账号"), int(GlobalConfig::gtype::Users) });
            if (stored > 0)
                storeAccounts(stored);
            GlobalConfig::LoadRun();
            UserControl_Users page;
            page.resize(765, 330);
            page.show();
            page.GetRun();
            page.ComboBox_Group->setCurrentIndex(1); // 导入组, the first group
            page.ComboBox_WebType->setCurrentIndex(page.ComboBox_WebType->findText(
                GlobalConfig::MakeLabel(GlobalConfig::WebTypes.name(kWebType), kWebType)));
            QCoreApplication::processEvents();
            Harbek::ConfigFrm::Dialogs::setNextFileName(file);
            const double ms = millis([&] {
                page.导入帐号ToolStripMenuItem1->trigger();
                page.repaint();
            });
            QAbstractItemModel *model = page.listView1->model();
            check(model->rowCount() == rows, "the list shows every imported account");
            check(model->index(0, 1).data().toString() == userName(0), "first imported account listed");
            const std::optional<AccountRecord> last = SqlHelper::getAccount(stored + rows);
            check(last && last->username == userName(rows - 1) && last->password == password(rows - 1),
                "last record stored with its password, no CR");
            check(
                SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users")).toInt()
                    == stored + rows,
                "every record stored once, none taken for a duplicate");
            SQLiteHelper::CloseThreadConnections();
            return ms;
        };
        const double whole = importThroughPage(QStringLiteral("import"), 0);
        // Into the large folder, then into an empty one again, so that neither pays the
        // first use of the page alone.
        const double intoLarge = importThroughPage(QStringLiteral("import-large"), rows * 10);
        const double intoEmpty = importThroughPage(QStringLiteral("import-empty"), 0);
        if (BenchCheck::failures() != 0)
            return 1;

        std::printf("BENCH accounts_import_100k_whole_path %.1f ms\n", whole);
        std::printf("BENCH accounts_import_100k_ref %.1f ms\n", reference);
        BenchCheck::ratio("accounts_import_100k_whole_path", whole / reference, "<=", 2);
        std::printf("BENCH import_100k_into_1m_ms %.1f ms\n", intoLarge);
        std::printf("BENCH import_100k_into_empty_ms %.1f ms\n", intoEmpty);
        BenchCheck::ratio("import_100k_into_1m_vs_empty", intoLarge / intoEmpty, "<=", 1.5);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "accounts_bench: %s\n", e.what());
        return 1;
    }
    return BenchCheck::exitCode();
}
