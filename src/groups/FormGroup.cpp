/*
 * Runs the dialog that lists, adds and renames the groups of one kind. The constructor only builds
 * the widgets; the rows are read from the database after the first show, so a failed read can be
 * reported over a visible dialog. Selecting a row copies its name into the text box, and the two
 * buttons write that text to the database. A successful write sets a shared flag, which closing
 * the dialog turns into one announcement to the other pages.
 */
#include "groups/FormGroup.h"

#include "groups/GroupFilter.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "storage/SqlHelper.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using Harbek::ConfigFrm::Dialogs;

namespace {

// Column positions in the model; makeRow must return its items in this order.
enum Column { GroupId = 0, GroupName = 1 };

// The items have no owner until appendRow gives them to the model, so each result must be
// appended.
QList<QStandardItem *> makeRow(const QString &id, const QString &name)
{
    auto *idItem = new QStandardItem(id);
    auto *nameItem = new QStandardItem(name);
    idItem->setEditable(false);
    nameItem->setEditable(false);
    return { idItem, nameItem };
}

} // namespace

FormGroup::FormGroup(GlobalConfig::gtype _gtype, QWidget *parent)
    : QDialog(parent)
    , m_gtype(_gtype)
{
    InitializeComponent();
}

void FormGroup::InitializeComponent()
{
    setWindowTitle(QStringLiteral("分组管理"));

    // The model has to be set on the view before the selection signal is connected below, because
    // setModel gives the view a new selection model.
    m_rows = new QStandardItemModel(0, 2, this);
    m_rows->setHorizontalHeaderLabels({ QStringLiteral("编号"), QStringLiteral("分组名称") });
    listView1 = new QTableView(this);
    listView1->setModel(m_rows);
    listView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView1->setShowGrid(true);
    listView1->setWordWrap(false);
    listView1->verticalHeader()->hide();
    listView1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    listView1->horizontalHeader()->setHighlightSections(false);
    listView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    listView1->horizontalHeader()->setStretchLastSection(true);
    listView1->setColumnWidth(GroupId, 60);
    listView1->setColumnWidth(GroupName, 180);
    listView1->setMinimumHeight(97);

    label1 = new QLabel(QStringLiteral("分组名称："), this);
    textBox1 = new QLineEdit(this);
    textBox1->setMinimumWidth(200);
    label1->setBuddy(textBox1);

    const QSize imageSize(20, 20);
    button1 = new QPushButton(Properties::Resources::noIcon(), QStringLiteral("添加分组"), this);
    button1->setIconSize(imageSize);
    button1->setMinimumSize(97, 30);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take the Enter key from the default button.
    button1->setAutoDefault(false);
    button2 = new QPushButton(Properties::Resources::okIcon(), QStringLiteral("保存名称"), this);
    button2->setIconSize(imageSize);
    button2->setMinimumSize(97, 30);
    button2->setAutoDefault(false);
    // Enter in the name box saves it: a rename of the selected group, else a new group.
    button2->setDefault(true);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(label1);
    nameRow->addWidget(textBox1, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(button1);
    buttonRow->addStretch(1);
    buttonRow->addWidget(button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->addWidget(listView1, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);

    setTabOrder(listView1, textBox1);
    setTabOrder(textBox1, button1);
    setTabOrder(button1, button2);

    connect(listView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &FormGroup::listView1_SelectedIndexChanged);
    connect(button1, &QPushButton::clicked, this, &FormGroup::button1_Click);
    connect(button2, &QPushButton::clicked, this, &FormGroup::button2_Click);

    Harbek::ConfigFrm::setFixedDialogFrame(this, QSize(293, 188));
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
    textBox1->setFocus();
}

// A dialog can be shown more than once, for example after being hidden; the flag keeps the load to
// the first time.
void FormGroup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Once the dialog is on screen and its modal loop runs, so that closing it from
        // here ends that loop.
        QTimer::singleShot(0, this, &FormGroup::FormGroup_Shown);
    }
}

void FormGroup::FormGroup_Shown()
{
    // A kind of zero or below names no group list, so the dialog closes with No before any query.
    if (static_cast<int>(m_gtype) <= 0) {
        Dialogs::plain(this, QStringLiteral("没有指定分组类别，无法管理分组。"));
        done(Harbek::ConfigFrm::DialogResult::No);
        return;
    }
    Harbek::Helper::DataTable groups;
    try {
        groups = SqlHelper::getGroups(m_gtype);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取分组列表失败：\n") + QString::fromUtf8(e.what()));
        // After a failed read the dialog stays open with its list as it was.
        return;
    }
    // Removing the rows keeps the column headers, which clear() on the model would drop.
    m_rows->removeRows(0, m_rows->rowCount());
    for (const Harbek::Helper::DataRow &row : groups.Rows)
        m_rows->appendRow(makeRow(row[QStringLiteral("groupid")], row[QStringLiteral("gname")]));
}

// Accepting, rejecting and closing the window all pass through here, so the announcement does not
// depend on how the dialog ends. The base call comes first, so the dialog is already hidden when
// the other pages react.
void FormGroup::done(int result)
{
    QDialog::done(result);
    if (m_changed) {
        // Reset before announcing, so that a further call to done() does not announce the same
        // change again.
        m_changed = false;
        GroupEvents::announce(m_gtype);
    }
}

// Returns -1 when nothing is selected. With rows 5 and 2 selected, picked in that order, the
// result is 2.
int FormGroup::firstSelectedRow() const
{
    const QModelIndexList rows = listView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // "First" is the topmost selected row, whatever order the operator picked them in.
    return std::min_element(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() < b.row();
    })->row();
}

// When the selection becomes empty the text box is left alone, so a name being typed is not lost.
void FormGroup::listView1_SelectedIndexChanged()
{
    const int row = firstSelectedRow();
    if (row >= 0)
        textBox1->setText(m_rows->item(row, GroupName)->text());
}

// Adds a group under the typed name, whether or not a row is selected. An empty name is refused
// before the database is called, and on failure the text stays in the box for another try.
void FormGroup::button1_Click()
{
    const QString name = textBox1->text();
    if (name.isEmpty()) {
        Dialogs::warning(this, QStringLiteral("请输入分组名称。"));
        return;
    }
    qint64 id = 0;
    try {
        id = SqlHelper::addGroup(name, m_gtype);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("添加分组失败：\n") + QString::fromUtf8(e.what()));
        return;
    }
    // Only a positive id counts as added. The row is appended directly instead of reading the list
    // again, and the id is kept for the caller to fetch through addedGroupIds().
    if (id > 0) {
        m_rows->appendRow(makeRow(QString::number(id), name));
        m_added.append(QString::number(id));
        m_changed = true;
        textBox1->clear();
        // Passing both values in one arg call fills them in a single pass, so a group name that
        // itself contains %2 is shown as typed.
        Dialogs::information(this, QStringLiteral("已添加分组“%1”，编号为 %2。").arg(name, QString::number(id)));
    } else {
        Dialogs::information(this, QStringLiteral("分组“%1”没有添加成功，返回值：%2").arg(name, QString::number(id)));
    }
}

// Renames the topmost selected group; other selected rows are not touched.
void FormGroup::button2_Click()
{
    const QString name = textBox1->text();
    if (name.isEmpty()) {
        Dialogs::warning(this, QStringLiteral("请输入分组名称。"));
        return;
    }
    const int row = firstSelectedRow();
    if (row < 0) {
        // With no row selected the name is taken as a new group, and button1_Click reads the text
        // box again itself.
        button1_Click();
        return;
    }
    // The id comes from the row's text, so the id column must keep holding the plain number.
    const QString id = m_rows->item(row, GroupId)->text();
    int changed = 0;
    try {
        changed = SqlHelper::renameGroup(id.toLongLong(), name);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("修改分组名称失败：\n") + QString::fromUtf8(e.what()));
        return;
    }
    // The row count decides: 0 means no stored group was changed, so no announcement becomes due.
    // On success the visible row keeps its old text, as the message tells the user.
    if (changed >= 1) {
        m_changed = true;
        Dialogs::information(this, QStringLiteral("分组名称已改为“%1”，重新打开本窗口后列表显示新名称。").arg(name));
    } else {
        Dialogs::information(
            this, QStringLiteral("分组名称没有改为“%1”，改动的行数：%2").arg(name, QString::number(changed)));
    }
}
