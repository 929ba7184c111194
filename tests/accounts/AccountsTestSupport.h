#pragma once

#include "accounts/FormSendPlan.h"
#include "accounts/UserControl_Users.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Shared by the account tests: records written straight through the catalogue, the page's
// list read back column by column, and the log lines written meanwhile.
namespace AccountTest {

// A fresh data folder with the site-type table filled, as the main window leaves it.
struct Fixture
{
    Fixture() { GlobalConfig::LoadRun(); }
    TempDataFolder folder;
};

inline QString addGroup(const QString &name, GlobalConfig::gtype kind = GlobalConfig::gtype::Users)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(kind) })
        .toString();
}

inline QString addUser(const QString &name, const QString &password, const QString &webtype, const QString &group)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
        { name, SqlHelper::sealPassword(password), SqlHelper::idValue(group), webtype })
        .toString();
}

// An account whose stored password is sealed but cannot be opened (damaged, another key).
inline QString addUserWithBrokenPassword(const QString &name, const QString &webtype, const QString &group)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
        { name, QString(Harbek::Helper::MySecurity::Marker() + QStringLiteral("AAAAnotasealAAAA")),
            SqlHelper::idValue(group), webtype })
        .toString();
}

inline QVariant scalar(const QString &sql, const QVariantList &values = {})
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, sql, values);
}

inline int countUsers(const QString &where = QStringLiteral("1"), const QVariantList &values = {})
{
    return scalar(QStringLiteral("SELECT count(*) FROM users WHERE ") + where, values).toInt();
}

// The plain password stored for `userid`.
inline QString storedPassword(const QString &userid)
{
    const QString stored
        = scalar(QStringLiteral("SELECT userpass FROM users WHERE userid = ?"), { userid.toLongLong() }).toString();
    return SqlHelper::openPassword(stored).value_or(QStringLiteral("<unopenable>"));
}

inline QStringList column(const UserControl_Users &page, int col, int role = Qt::DisplayRole)
{
    return ListReader::column(page.listView1->model(), col, role);
}

inline QVariant cell(const UserControl_Users &page, int row, int col, int role = Qt::DisplayRole)
{
    return ListReader::cell(page.listView1->model(), row, col, role);
}

inline QStringList comboItems(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

inline QString webTypeLabel(const QString &key)
{
    return GlobalConfig::MakeLabel(GlobalConfig::WebTypes.name(key), key);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The log lines (label, line) written while it lives.
class LogRecorder final
{
public:
    LogRecorder()
        : m_spy(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded)
    { }
    QList<QPair<QString, QString>> lines()
    {
        QCoreApplication::processEvents();
        QList<QPair<QString, QString>> out;
        for (const QList<QVariant> &args : std::as_const(m_spy))
            out.append({ args.at(1).toString(), args.at(2).toString() });
        return out;
    }
    bool anyContains(const QString &text)
    {
        for (const auto &line : lines())
            if (line.first.contains(text) || line.second.contains(text))
                return true;
        return false;
    }

private:
    QSignalSpy m_spy;
};

// Runs `command` and tells whether it opened a modal dialog of type T (which is then closed
// at once, so a wrongly opened dialog fails the test instead of hanging it).
template<typename T, typename Command> bool opensModal(Command command)
{
    bool opened = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&opened] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    command();
    QCoreApplication::processEvents();
    return opened;
}

// Answers the plan dialog that follows the article picker with 开始. Call it from inside the
// picker's action, before the picker closes.
inline void acceptSendPlan()
{
    whenModalShown<FormSendPlan>([](FormSendPlan *d) { d->button_Start->click(); });
}

} // namespace AccountTest
