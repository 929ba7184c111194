#pragma once

#include "articles/UserControl_Article.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/ListReader.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Shared by the article tests: records written straight through the catalogue, and the page's
// list read back column by column.
namespace ArticleTest {

inline QString addGroup(const QString &name, GlobalConfig::gtype kind = GlobalConfig::gtype::Articles)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(kind) })
        .toString();
}

inline QString addArticle(const QString &title, const QString &body, const QString &tags, const QString &group)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, tags, group.toLongLong() })
        .toString();
}

inline QString stored(const QString &column, const QString &aid)
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, QStringLiteral("SELECT %1 FROM articles WHERE aid = ?").arg(column), { aid.toLongLong() })
        .toString();
}

inline int count(const QString &where = QStringLiteral("1"))
{
    return Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM articles WHERE ") + where)
        .toInt();
}

inline void exec(const QString &sql)
{
    Harbek::Helper::SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, sql);
}

inline QStringList column(const UserControl_Article &page, int col)
{
    return ListReader::column(page.listView1->model(), col);
}

// The stored bodies of the listed articles, in list order (the list itself holds none).
inline QStringList bodies(const UserControl_Article &page)
{
    QStringList out;
    for (const QString &aid : column(page, 0))
        out << Harbek::Helper::SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, QStringLiteral("SELECT content FROM articles WHERE aid = ?"), { aid.toLongLong() })
                   .toString();
    return out;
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
    return opened;
}

} // namespace ArticleTest
