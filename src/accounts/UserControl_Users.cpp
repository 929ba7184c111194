#include "accounts/UserControl_Users.h"

#include "accounts/AccountCheckBar.h"

#include "accounts/AccountListModel.h"
#include "accounts/FormSendPlan.h"
#include "accounts/FormSiteConfig.h"
#include "accounts/FormUserEdit.h"
#include "accounts/import/AccountImport.h"
#include "accounts/import/AccountImportSummary.h"
#include "accounts/import/ProxyPool.h"
#include "articles/FormSelectArticle.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/BusyWork.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/FrmVerCode.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/ConfigFrm/SearchBox.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sending/JobLock.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "settings/dialog/FormConfig.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::ConvertHelper;

namespace {

// The source given to ReLog::Put. The send command logs under kSendLabel and the rest of the page
// under kLabel, except for an account skipped in GetSelectData, which is logged under its login
// name.
const QString kLabel = QStringLiteral("账号");
const QString kSendLabel = QStringLiteral("发送");

// Reads the message as UTF-8, so exceptions shown on this page have to carry UTF-8 for Chinese
// text to come out right.
QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The labels of GlobalConfig::Group_Users in the order the groups were listed: by group id,
// as the list query sorts them (the map itself sorts its keys as text, "10" before "9").
QStringList groupLabelsInListOrder()
{
    QList<QPair<qlonglong, QString>> entries;
    for (auto it = GlobalConfig::Group_Users.cbegin(); it != GlobalConfig::Group_Users.cend(); ++it)
        entries.append({ it.key().toLongLong(), it.value() });
    // A key that is not a number converts to 0 and goes to the front. The stable sort keeps equal
    // numbers in the order of the map.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList labels;
    for (const auto &entry : std::as_const(entries))
        labels.append(entry.second);
    return labels;
}

void colourText(QPushButton *button, const QColor &colour)
{
    // Changes one role in a copy of the button's palette and leaves its other colours to the
    // style. A style sheet would replace the native look.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
}

} // namespace

const QString &UserControl_Users::AllWebTypesText()
{
    static const QString text = QStringLiteral("全部网站类型");
    return text;
}

const QString &UserControl_Users::NoWebTypeText()
{
    static const QString text = QStringLiteral("（未知类型）");
    return text;
}

const QString &UserControl_Users::OpenFileTitle()
{
    static const QString text = QStringLiteral("选择要导入的账号列表文件");
    return text;
}

const QString &UserControl_Users::OpenFileFilter()
{
    // Qt separates the filters by two semicolons and preselects the first, so text files are
    // offered before all files.
    static const QString text = QStringLiteral("文本文件 (*.txt);;所有文件 (*)");
    return text;
}

UserControl_Users::UserControl_Users(QWidget *parent)
    : QWidget(parent)
{
    InitializeComponent();
}

void UserControl_Users::InitializeComponent()
{
    setObjectName(QStringLiteral("UserControl_Users"));
    const double sx = fontMetrics().averageCharWidth() / 6.0;

    menuStrip1 = new QToolBar;
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    menuStrip1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuStrip1->setFloatable(false);
    menuStrip1->setMovable(false);

    ComboBox_Group = new QComboBox;
    ComboBox_Group->setObjectName(QStringLiteral("ComboBox_Group"));
    ComboBox_Group->setEditable(false);
    ComboBox_Group->setPlaceholderText(AllGroupsText());
    ComboBox_Group->setFixedWidth(int(121 * sx));
    ComboBox_Group->setMaxVisibleItems(4); // a drop-down of about 80 pixels
    menuStrip1->addWidget(ComboBox_Group);

    ComboBox_WebType = new QComboBox;
    ComboBox_WebType->setObjectName(QStringLiteral("ComboBox_WebType"));
    ComboBox_WebType->setEditable(false);
    ComboBox_WebType->setPlaceholderText(AllWebTypesText());
    ComboBox_WebType->setFixedWidth(int(180 * sx));
    ComboBox_WebType->setMaxVisibleItems(7); // a drop-down of about 150 pixels
    menuStrip1->addWidget(ComboBox_WebType);

    ComboBox_Health = new QComboBox;
    ComboBox_Health->setObjectName(QStringLiteral("ComboBox_Health"));
    ComboBox_Health->setEditable(false);
    ComboBox_Health->setPlaceholderText(QStringLiteral("全部状态"));
    ComboBox_Health->addItem(QStringLiteral("全部状态"));
    for (int i = 0; i < Harbek::WebSubmit::AccountHealth::KindCount; ++i) {
        const auto kind = Harbek::WebSubmit::AccountHealth::Kind(i);
        QPixmap mark(10, 10);
        mark.fill(AccountListModel::healthColour(kind));
        ComboBox_Health->addItem(
            QIcon(mark), Harbek::WebSubmit::AccountHealth::label(kind), Harbek::WebSubmit::AccountHealth::name(kind));
    }
    ComboBox_Health->setCurrentIndex(-1);
    menuStrip1->addWidget(ComboBox_Health);

    全部选中ToolStripMenuItem = menuStrip1->addAction(QStringLiteral("全部选中"));
    全部选中ToolStripMenuItem->setObjectName(QStringLiteral("全部选中ToolStripMenuItem"));

    m_relatedMenu = new QMenu(this);
    导入帐号ToolStripMenuItem1 = m_relatedMenu->addAction(QStringLiteral("导入账号…"));
    导入帐号ToolStripMenuItem1->setObjectName(QStringLiteral("导入帐号ToolStripMenuItem1"));
    删除选中帐号ToolStripMenuItem = m_relatedMenu->addAction(QStringLiteral("删除选中账号"));
    删除选中帐号ToolStripMenuItem->setObjectName(QStringLiteral("删除选中帐号ToolStripMenuItem"));
    toolStripMenuItem1 = m_relatedMenu->addSeparator();
    toolStripMenuItem1->setObjectName(QStringLiteral("toolStripMenuItem1"));
    转移选中帐号分组ToolStripMenuItem = m_relatedMenu->addAction(QStringLiteral("转移选中账号分组…"));
    转移选中帐号分组ToolStripMenuItem->setObjectName(QStringLiteral("转移选中帐号分组ToolStripMenuItem"));
    toolStripMenuItem2 = m_relatedMenu->addSeparator();
    toolStripMenuItem2->setObjectName(QStringLiteral("toolStripMenuItem2"));
    分配代理ToolStripMenuItem = m_relatedMenu->addAction(QStringLiteral("分配代理…"));
    分配代理ToolStripMenuItem->setObjectName(QStringLiteral("分配代理ToolStripMenuItem"));
    分配代理ToolStripMenuItem->setToolTip(QStringLiteral("把代理列表文件中的代理轮流分给选中的账号"));
    站点设置ToolStripMenuItem = m_relatedMenu->addAction(QStringLiteral("站点设置…"));
    站点设置ToolStripMenuItem->setObjectName(QStringLiteral("站点设置ToolStripMenuItem"));
    检查账号ToolStripMenuItem = new QAction(QStringLiteral("检查账号"), this);
    检查账号ToolStripMenuItem->setObjectName(QStringLiteral("检查账号ToolStripMenuItem"));
    检查账号ToolStripMenuItem->setToolTip(QStringLiteral("检查选中的账号能否登录和发布（不发文章）"));
    menuStrip1->addAction(检查账号ToolStripMenuItem);
    相关操作ToolStripMenuItem = m_relatedMenu->menuAction();
    相关操作ToolStripMenuItem->setText(QStringLiteral("相关操作"));
    相关操作ToolStripMenuItem->setObjectName(QStringLiteral("相关操作ToolStripMenuItem"));
    menuStrip1->addAction(相关操作ToolStripMenuItem);
    if (auto *button = qobject_cast<QToolButton *>(menuStrip1->widgetForAction(相关操作ToolStripMenuItem)))
        button->setPopupMode(QToolButton::InstantPopup);

    searchBox = new Harbek::ConfigFrm::SearchBox(QStringLiteral("搜索账号"));
    menuStrip1->addWidget(searchBox);

    m_model = new AccountListModel(this);
    listView1 = new Harbek::ConfigFrm::ListView(m_model);
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 120, 90, 90, 80 });
    // Where to begin, while the list is empty (a first start).
    auto *hint = new Harbek::ConfigFrm::EmptyStateHint(listView1,
        QStringLiteral("列表中没有账号。\n这里是用来发布文章的博客账号。第一步：先新建分组，再添加账号；"
                       "或在上方选好分组和网站类型后，导入账号列表文件。"));
    hint->addButton(QStringLiteral("新建分组…"), [this] {
        FormGroup form(GlobalConfig::gtype::Users, this);
        form.exec();
        refillGroupFilter();
        // The group just made is the one the next step needs chosen in the filter.
        if (form.addedGroupIds().size() == 1 && GroupFilter::choose(ComboBox_Group, form.addedGroupIds().first()))
            loadData();
    });
    hint->addButton(QStringLiteral("添加账号…"), [this] { button_Add_Click(); });
    hint->addButton(QStringLiteral("导入账号…"), [this] { 导入帐号ToolStripMenuItem_Click(); });
    // The page's commands on the list's own menu too.
    listView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_editAction = new QAction(QStringLiteral("编辑账号…"), listView1);
    m_editAction->setObjectName(QStringLiteral("编辑账号ToolStripMenuItem"));
    listView1->addActions({ m_editAction, 删除选中帐号ToolStripMenuItem, 转移选中帐号分组ToolStripMenuItem,
        检查账号ToolStripMenuItem, 全部选中ToolStripMenuItem });

    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("splitContainer1_Panel1"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(listView1, 1);
    checkBar = new AccountCheckBar(left);
    leftLayout->addWidget(checkBar);

    rightPanel = new QScrollArea;
    rightPanel->setObjectName(QStringLiteral("splitContainer1_Panel2"));
    rightPanel->setFrameShape(QFrame::NoFrame);
    rightPanel->setWidgetResizable(true);
    rightPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rightPanel->setWidget(makeButtonPanel());
    rightPanel->setMinimumWidth(rightPanel->widget()->sizeHint().width());
    rightPanel->installEventFilter(this);

    splitContainer1 = new QSplitter(Qt::Horizontal);
    splitContainer1->setObjectName(QStringLiteral("splitContainer1"));
    splitContainer1->setChildrenCollapsible(false);
    splitContainer1->addWidget(left);
    splitContainer1->addWidget(rightPanel);
    // The right panel keeps its width when the page is resized; the list takes the rest.
    splitContainer1->setStretchFactor(0, 1);
    splitContainer1->setStretchFactor(1, 0);
    splitContainer1->setSizes({ int(621 * sx), rightPanel->minimumWidth() });

    // The menu strip runs across the whole page: over the list alone, a narrow window would
    // push its last commands behind the overflow button.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(menuStrip1);
    layout->addWidget(splitContainer1, 1);

    GroupFilter::track(ComboBox_Group);
    connect(
        ComboBox_Group, &QComboBox::currentIndexChanged, this, &UserControl_Users::ComboBox_Group_SelectedIndexChanged);
    // A group manager opened anywhere (the account editor too) changes this filter's groups.
    connect(GroupEvents::instance(), &GroupEvents::changed, this, [this](int kind) {
        if (kind == static_cast<int>(GlobalConfig::gtype::Users))
            refillGroupFilter();
    });
    connect(ComboBox_WebType, &QComboBox::currentIndexChanged, this,
        &UserControl_Users::ComboBox_Group_SelectedIndexChanged);
    connect(全部选中ToolStripMenuItem, &QAction::triggered, this, &UserControl_Users::全部选中ToolStripMenuItem_Click);
    connect(ComboBox_Health, &QComboBox::currentIndexChanged, this, [this] { loadData(); });
    connect(检查账号ToolStripMenuItem, &QAction::triggered, this, &UserControl_Users::检查账号ToolStripMenuItem_Click);
    connect(checkBar, &AccountCheckBar::resultsArrived, this, [this](const QList<CheckOutcome> &batch) {
        // Only the rows of the accounts checked are read again, and only when they are still
        // where they stood (a reload in between reads them anyway).
        for (const CheckOutcome &o : batch) {
            const int row = m_checkRows.value(o.target.userid, -1);
            if (row >= 0 && m_model->idAt(row) == o.target.userid)
                m_model->rowChanged(row);
        }
    });
    connect(checkBar, &AccountCheckBar::finished, this, [this](int checked, int notOk, bool cancelled) {
        m_checkRows.clear();
        检查账号ToolStripMenuItem->setEnabled(true);
        Harbek::Log::ReLog::Put(QStringLiteral("账号检查%1：已检查 %2 个，异常 %3 个")
                                    .arg(cancelled ? QStringLiteral("已取消") : QStringLiteral("完成"))
                                    .arg(checked)
                                    .arg(notOk),
            kLabel);
    });
    connect(导入帐号ToolStripMenuItem1, &QAction::triggered, this, &UserControl_Users::导入帐号ToolStripMenuItem_Click);
    connect(删除选中帐号ToolStripMenuItem, &QAction::triggered, this, &UserControl_Users::button_Del_Click);
    connect(转移选中帐号分组ToolStripMenuItem, &QAction::triggered, this,
        &UserControl_Users::转移分组ToolStripMenuItem_Click);
    connect(站点设置ToolStripMenuItem, &QAction::triggered, this, &UserControl_Users::站点设置ToolStripMenuItem_Click);
    connect(分配代理ToolStripMenuItem, &QAction::triggered, this, &UserControl_Users::分配代理ToolStripMenuItem_Click);
    connect(listView1, &Harbek::ConfigFrm::ListView::rowActivated, this, &UserControl_Users::listView1_DoubleClick);
    connect(m_editAction, &QAction::triggered, this, &UserControl_Users::listView1_DoubleClick);
    connect(listView1, &Harbek::ConfigFrm::ListView::deleteRequested, this, &UserControl_Users::button_Del_Click);
    connect(searchBox, &Harbek::ConfigFrm::SearchBox::searchChanged, this, [this] { loadData(); });
    connect(m_model, &SqlListModel::busyChanged, searchBox, &Harbek::ConfigFrm::SearchBox::setBusy);
    connect(m_model, &SqlListModel::busyChanged, this, [this](bool busy) {
        if (!busy && m_logWhenLoaded) {
            m_logWhenLoaded = false;
            logLoaded();
        }
    });
    connect(m_model, &SqlListModel::loadFailed, this,
        [this](const QString &message) { Dialogs::warning(this, QStringLiteral("加载账号列表失败：") + message); });
    connect(button_Config, &QPushButton::clicked, this, &UserControl_Users::button_Config_Click);
    connect(button_VerCode, &QPushButton::clicked, this, &UserControl_Users::button_VerCode_Click);
    connect(button_Add, &QPushButton::clicked, this, &UserControl_Users::button_Add_Click);
    connect(button_Send, &QPushButton::clicked, this, &UserControl_Users::button_Send_Click);
    connect(button_StopSend, &QPushButton::clicked, this, &UserControl_Users::button_StopSend_Click);
    refreshStopSend();
    connect(button_DelCookie, &QPushButton::clicked, this, &UserControl_Users::button_DelCookie_Click);
    connect(button1, &QPushButton::clicked, this, &UserControl_Users::button1_Click);
}

QWidget *UserControl_Users::makeButtonPanel()
{
    // Horizontal and vertical scales differ: widths follow the average character width (6 pixels
    // as 1), heights the line height (12 pixels as 1). At a height of 18, sy is 1.5 and the
    // minimum of 27 becomes 40.
    const double sx = fontMetrics().averageCharWidth() / 6.0;
    const double sy = fontMetrics().height() / 12.0;
    auto *panel = new QWidget;
    const auto make = [&](const char *name, const QString &text) {
        auto *button = new QPushButton(text, panel);
        button->setObjectName(QString::fromLatin1(name));
        // 116 by 33 at the design font, a little lower where the text allows, so that the
        // column fits a small screen without scrolling.
        button->setMinimumSize(int(116 * sx), std::max(button->sizeHint().height(), int(27 * sy)));
        // With a fixed height the buttons keep their size, and spare space goes to the stretch row
        // below them.
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        return button;
    };
    button_Config = make("button_Config", QStringLiteral("发送设置"));
    button_VerCode = make("button_VerCode", QStringLiteral("验证码设置"));
    button_Add = make("button_Add", QStringLiteral("添加账号"));
    button_Send = make("button_Send", QStringLiteral("开始发送"));
    button_StopSend = make("button_StopSend", QStringLiteral("停止发送"));
    button_DelCookie = make("button_DelCookie", QStringLiteral("清除登录缓存"));
    button1 = make("button1", QStringLiteral("刷新列表"));
    button_VerCode->setToolTip(QStringLiteral("验证码识别服务的设置。目前支持的网站类型都不需要验证码，无需填写。"));
    colourText(button_Send, QColor(0, 128, 0));
    colourText(button_DelCookie, QColor(255, 0, 0));
    colourText(button1, QColor(0, 0, 192));

    m_buttonGrid = new QGridLayout(panel);
    m_buttonGrid->setContentsMargins(int(11 * sx), int(6 * sy), int(11 * sx), int(6 * sy));
    m_buttonGrid->setSpacing(int(5 * sy));
    // One column first, because the next line measures its height. eventFilter compares the panel
    // with that number, and a height taken in two columns would be too small to detect a lack of
    // room.
    arrangeButtons(1);
    m_oneColumnHeight = panel->sizeHint().height();

    // The designed order: send, settings, add, clear logins, captcha settings, refresh.
    setTabOrder(button_Send, button_StopSend);
    setTabOrder(button_StopSend, button_Config);
    setTabOrder(button_Config, button_Add);
    setTabOrder(button_Add, button_DelCookie);
    setTabOrder(button_DelCookie, button_VerCode);
    setTabOrder(button_VerCode, button1);
    return panel;
}

// Lays the buttons out again in the given number of columns, row by row. It runs once while the
// panel is built and later from eventFilter when the number of columns has to change.
void UserControl_Users::arrangeButtons(int columns)
{
    QPushButton *const buttons[]
        = { button_Config, button_VerCode, button_Add, button_Send, button_StopSend, button_DelCookie, button1 };
    // The buttons stay; only their places (the layout's items) go.
    while (QLayoutItem *place = m_buttonGrid->takeAt(0))
        delete place;
    const int count = int(std::size(buttons));
    // With two columns, button 3 goes to row 1, column 1, and the seventh button (index 6) stands
    // alone in row 3.
    for (int i = 0; i < count; ++i)
        m_buttonGrid->addWidget(buttons[i], i / columns, i % columns);
    // Rounds up: seven buttons in two columns give (7 + 2 - 1) / 2 = 4 rows, numbered 0 to 3.
    const int rows = (count + columns - 1) / columns;
    // The empty row after the last button takes the spare height and keeps the buttons at the top.
    // The loop goes up to and including row count, since the one-column layout put its stretch in
    // row 7 and that has to be reset.
    for (int row = 0; row <= count; ++row)
        m_buttonGrid->setRowStretch(row, row == rows ? 1 : 0);
    // Recorded before the minimum width changes, because that may cause another resize event, and
    // eventFilter must then find the new number already in place.
    m_buttonColumns = columns;
    // On the first call the panel is not yet inside the scroll area, and InitializeComponent sets
    // the width afterwards.
    if (rightPanel && rightPanel->widget())
        rightPanel->setMinimumWidth(rightPanel->widget()->sizeHint().width());
}

bool UserControl_Users::eventFilter(QObject *watched, QEvent *event)
{
    // A page too low for the column of buttons lays them out in two columns, so that every
    // one stays in view without scrolling; the list gives up the width.
    if (watched == rightPanel && event->type() == QEvent::Resize) {
        // Compares with the fixed one-column height, not with the height of the current layout, so
        // the choice does not flip back once two columns have made the panel lower.
        const int columns = rightPanel->height() < m_oneColumnHeight ? 2 : 1;
        if (columns != m_buttonColumns)
            arrangeButtons(columns);
    }
    // The resize event is observed and not consumed; the scroll area still needs it to lay out its
    // contents.
    return QWidget::eventFilter(watched, event);
}

// The filters come first, since loadData builds its criteria from what they show.
void UserControl_Users::GetRun()
{
    loadData2();
    loadData();
}

void UserControl_Users::loadData2()
{
    GroupFilter::GroupMap groups;
    QString failure;
    // A failure leaves the map empty and is reported at the end, so both filters are rebuilt even
    // when the groups cannot be read.
    try {
        groups = GroupFilter::readAccountGroups();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    GroupFilter::refill(ComboBox_Group, groups);
    {
        // Rebuilding the box would otherwise send index changes to the slot that reloads the list.
        const QSignalBlocker blockWebType(ComboBox_WebType);
        ComboBox_WebType->clear();
        ComboBox_WebType->addItem(AllWebTypesText());
        for (const SiteTypeTable::Entry &entry : GlobalConfig::WebTypes)
            ComboBox_WebType->addItem(GlobalConfig::MakeLabel(entry.name, entry.key));
        // Goes back to no site type filter, so a caller that wants to keep the chosen type must
        // not use this method.
        ComboBox_WebType->setCurrentIndex(-1);
    }
    if (!failure.isEmpty())
        Dialogs::warning(this, QStringLiteral("读取账号分组失败：") + failure);
}

// Rebuilds the group filter and returns to the group chosen before, leaving the site type filter
// as it is. With quiet set, a failure goes to the log instead of a dialog.
void UserControl_Users::refillGroupFilter(bool quiet)
{
    // Has to be read before the refill replaces the entries. Being the last choice noted, it also
    // brings back the earlier group after the manage-groups entry was picked.
    const QString keep = GroupFilter::lastChoice(ComboBox_Group);
    try {
        GroupFilter::refill(ComboBox_Group, GroupFilter::readAccountGroups());
    } catch (const std::exception &e) {
        // Groups that could not be read are not left standing from an earlier read.
        GroupFilter::refill(ComboBox_Group, {});
        const QString message = QStringLiteral("读取账号分组失败：") + errorText(e);
        if (quiet)
            Harbek::Log::ReLog::Put(message, kLabel);
        else
            Dialogs::warning(this, message);
    }
    GroupFilter::choose(ComboBox_Group, keep);
}

void UserControl_Users::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载账号列表"), kLabel);
    // Starts from the model's present criteria, so whatever this page does not set is carried
    // over. The equality conditions are rebuilt from nothing, or those of the previous filter
    // would pile up.
    ListCriteria criteria = m_model->criteria();
    criteria.equals.clear();
    // A box with nothing chosen has empty text, yields no id and adds no condition. With a group
    // and a site type chosen but no health state, the list holds two conditions.
    if (const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText()); !groupid.isEmpty())
        criteria.equals.append({ QStringLiteral("groupid"), SqlHelper::idValue(groupid) });
    if (const QString webtype = GlobalConfig::GetID(ComboBox_WebType->currentText()); !webtype.isEmpty())
        criteria.equals.append({ QStringLiteral("webtype"), webtype });
    if (const QString health = ComboBox_Health->currentData().toString(); !health.isEmpty())
        criteria.equals.append({ QStringLiteral("health"), health });
    // The search text is set even when empty, which ends an earlier search.
    criteria.contains = searchBox->text();
    QString failure;
    try {
        // If the query fails the rows are cleared, since the old ones would otherwise stand under
        // filters they do not match.
        m_model->setCriteria(criteria);
    } catch (const std::exception &e) {
        m_model->clear();
        failure = errorText(e);
    }
    // A search ends on its own thread; its end line follows then.
    m_logWhenLoaded = m_model->isBusy() && ListQuery::scans(criteria);
    // In the other cases the count is logged at once, also after a failure, when it is that of the
    // cleared list.
    if (!m_logWhenLoaded)
        logLoaded();
    // Shown last, when the rows and the log flag are settled, because the dialog runs its own
    // event loop and other slots may run meanwhile.
    if (!failure.isEmpty())
        Dialogs::warning(this, QStringLiteral("加载账号列表失败：") + failure);
}

void UserControl_Users::logLoaded()
{
    Harbek::Log::ReLog::Put(QStringLiteral("账号列表加载完成，共 %1 个").arg(m_model->rowCount()), kLabel);
}

// Starts a check of the selected accounts and returns; outcomes arrive through checkBar's signals.
// The row of each selected account is noted first, so that a result can find its line in the list.
void UserControl_Users::检查账号ToolStripMenuItem_Click()
{
    // One run at a time: the check bar and m_checkRows are shared, and a second run would
    // overwrite the rows of the first.
    if (checkBar->isRunning()) {
        Dialogs::information(this, QStringLiteral("账号检查正在进行，请等它结束或先取消。"));
        return;
    }
    const QList<QPair<int, int>> ranges = listView1->selectedRanges();
    const QList<Harbek::WebSubmit::WebUserParam> records = GetSelectData();
    if (records.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要检查的账号（需有已知的网站类型）。"));
        return;
    }
    // The ranges include both ends, so (2, 4) covers rows 2, 3 and 4. Accounts that GetSelectData
    // left out are entered too, which does no harm because no result asks for them.
    m_checkRows.clear();
    for (const auto &[first, last] : ranges)
        for (int row = first; row <= last; ++row)
            m_checkRows.insert(m_model->idAt(row), row);
    QList<CheckTarget> targets;
    targets.reserve(records.size());
    // The id turns from text back into a number, the form in which m_checkRows is keyed.
    for (const Harbek::WebSubmit::WebUserParam &r : records)
        targets.append({ r.UserId.toLongLong(), r.UserName, r.WebType });
    AccountCheckRun::Options options;
    options.perSiteType = GlobalConfig::config.checkConcurrency();
    Harbek::Log::ReLog::Put(QStringLiteral("开始检查 %1 个账号").arg(targets.size()), kLabel);
    // Disabled before start(), so that a run which finishes at once still leaves the command
    // enabled.
    检查账号ToolStripMenuItem->setEnabled(false);
    checkBar->start(std::move(targets), options);
}

QList<Harbek::WebSubmit::WebUserParam> UserControl_Users::GetSelectData()
{
    QList<Harbek::WebSubmit::WebUserParam> records;
    // The records of the accounts read, those of an unknown site type left out with a line.
    // No password: the job opens it just before the account's post.
    const auto toRecord = [&records](const AccountRecord &account) {
        if (!GlobalConfig::WebTypes.contains(account.webtype)) {
            Harbek::Log::ReLog::Put(QStringLiteral("账号的网站类型未知，已跳过"), account.username);
            return;
        }
        records.append({ QString::number(account.userid), account.username, QString(), account.webtype });
    };
    const auto toRecords = [&records, toRecord](const QList<AccountRecord> &accounts) {
        records.reserve(accounts.size());
        for (const AccountRecord &account : accounts)
            toRecord(account);
    };
    try {
        // The whole list is read by its own query in one pass rather than id by id; a long
        // selection is read (and turned into records) off the window's thread, which goes on
        // painting.
        const QList<QPair<int, int>> ranges = listView1->selectedRanges();
        std::function<void()> read;
        if (m_model->coversAll(ranges)) {
            const ListQuery::Statement list = ListQuery::select(AccountListModel::listLayout(), m_model->criteria(),
                { QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("webtype") });
            // Each account made a record as it is read, so a whole list is never held twice.
            read = [&records, toRecord, list, expected = listView1->selectedRowCount()] {
                records.reserve(expected);
                SqlHelper::eachAccountForSend(list, toRecord);
            };
        } else {
            read = [toRecords, ids = m_model->ids(ranges)] { toRecords(SqlHelper::accountsForSend(ids)); };
        }
        if (listView1->selectedRowCount() > Catalogue::IdBatch)
            Harbek::ConfigFrm::runBusy(this, read);
        else
            read();
    } catch (const std::exception &e) {
        records.clear();
        Dialogs::warning(this, QStringLiteral("读取选中的账号失败：") + errorText(e));
    }
    return records;
}

void UserControl_Users::ComboBox_Group_SelectedIndexChanged(int index)
{
    // A cleared selection is not a choice by the operator and starts no load.
    if (index < 0)
        return;
    // Looks at the group box itself, not at the index, which may belong to the site type filter.
    if (ComboBox_Group->currentText() == ManageGroupsText()) {
        FormGroup form(GlobalConfig::gtype::Users, this);
        form.exec();
        // Back at the group the list shows, now among the refreshed groups.
        refillGroupFilter();
        return;
    }
    loadData();
}

void UserControl_Users::button_Add_Click()
{
    FormUserEdit form(this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const Harbek::WebSubmit::ProxySetting proxy = form.proxy.isEmpty()
            ? Harbek::WebSubmit::ProxySetting()
            : Harbek::WebSubmit::AccountProxy::parse(form.proxy);
        const qint64 id = SqlHelper::addAccount(form.userName, form.userPass, form.groupId, form.webType,
            form.proxy.isEmpty() ? QString() : Harbek::WebSubmit::AccountProxy::storedText(proxy), proxy.password);
        if (id > 0)
            m_model->appendId(id);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("添加账号失败：") + errorText(e));
    }
}

void UserControl_Users::listView1_DoubleClick()
{
    const int row = listView1->firstSelectedRow();
    const qint64 id = m_model->idOf(row);
    if (row < 0 || id <= 0)
        return;
    std::optional<AccountRecord> account;
    try {
        account = SqlHelper::getAccount(id);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取账号失败：") + errorText(e));
        return;
    }
    if (!account) {
        m_model->rowChanged(row); // deleted meanwhile: the row shows it
        return;
    }
    const QModelIndex webType = m_model->index(row, AccountListModel::WebType);
    const QString webTypeLabel = webType.data(Qt::UserRole).isValid()
        ? GlobalConfig::MakeLabel(webType.data().toString(), webType.data(Qt::UserRole).toString())
        : QString();
    const QString groupLabel = m_model->index(row, AccountListModel::Group).data().toString();
    FormUserEdit form(account->username, account->password.value_or(QString()), webTypeLabel, groupLabel, this);
    form.setProxy(
        Harbek::WebSubmit::AccountProxy::withPassword(account->proxy, account->proxyPassword.value_or(QString())));
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        SqlHelper::inTransaction([&] {
            SqlHelper::updateAccount(id, form.userName, form.userPass, form.groupId, form.webType);
            const Harbek::WebSubmit::ProxySetting proxy = form.proxy.isEmpty()
                ? Harbek::WebSubmit::ProxySetting()
                : Harbek::WebSubmit::AccountProxy::parse(form.proxy);
            SqlHelper::setAccountProxy(id,
                form.proxy.isEmpty() ? QString() : Harbek::WebSubmit::AccountProxy::storedText(proxy), proxy.password);
        });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("保存账号失败：") + errorText(e));
        return;
    }
    loadData2();
    m_model->rowChanged(row);
}

void UserControl_Users::button_Del_Click()
{
    // Counted before the question, so the operator sees how many accounts the answer covers.
    const qsizetype count = listView1->selectedRowCount();
    if (count == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的账号。"));
        return;
    }
    if (!Dialogs::question(this,
            QStringLiteral("确定要删除选中的 ") + QString::number(count)
                + QStringLiteral(" 个账号吗？删除后不能恢复。")))
        return;
    // One transaction over the selected ids, then one reload. A delete that fails changes
    // nothing (the transaction is rolled back) and the list stays as it is; as for a row
    // that could not be deleted, only the log says why.
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        // Relies on runBusy returning after the work has ended: ids is captured by reference, and
        // a failure of the delete is expected as an exception at this point.
        Harbek::ConfigFrm::runBusy(this, [&ids] { SqlHelper::deleteAccounts(ids); });
    } catch (const std::exception &e) {
        Harbek::Log::ReLog::Put(QStringLiteral("删除账号失败，没有删除任何账号：") + errorText(e), kLabel);
        return;
    }
    loadData();
}

void UserControl_Users::全部选中ToolStripMenuItem_Click()
{
    // With the focus on the list, the selection is drawn as active and the delete key that follows
    // reaches it.
    listView1->setFocus();
    listView1->selectAll();
}

void UserControl_Users::button1_Click()
{
    // The rows are loaded before the groups, so the load uses the group chosen now.
    loadData();
    // The groups too, keeping the one chosen; the list's own failure is the one shown.
    refillGroupFilter(true);
}

void UserControl_Users::button_Config_Click()
{
    FormConfig form(this);
    form.exec();
}

void UserControl_Users::button_VerCode_Click()
{
    Harbek::ConfigFrm::FrmVerCode form(this);
    form.exec();
}

void UserControl_Users::setJobController(SendJobController *jobs)
{
    if (m_jobs)
        disconnect(m_jobs, nullptr, this, nullptr);
    m_jobs = jobs;
    if (m_jobs) {
        // The job starts and ends on its own thread; the controller's signals come queued to
        // this one, and the button follows.
        connect(m_jobs, &SendJobController::statusChanged, this, &UserControl_Users::refreshStopSend);
        connect(m_jobs, &SendJobController::jobEnded, this, &UserControl_Users::refreshStopSend);
    }
    refreshStopSend();
}

bool UserControl_Users::jobRunning() const
{
    return m_jobs && m_jobs->isRunning();
}

void UserControl_Users::refreshStopSend()
{
    button_StopSend->setEnabled(jobRunning());
}

void UserControl_Users::button_StopSend_Click()
{
    if (!jobRunning())
        return;
    m_jobs->stop(); // cuts a wait, aborts a transfer; the job logs where it stopped
    refreshStopSend();
}

void UserControl_Users::button_Send_Click()
{
    if (!m_jobs)
        return; // a page shown without a job to start
    if (m_jobs->isRunning()) {
        Harbek::Log::ReLog::Put(QStringLiteral("已有发送任务正在运行"), kSendLabel);
        const QMessageBox::StandardButton answer = Dialogs::choose(this,
            QStringLiteral("已有发送任务正在运行，是否停止它并开始新的发送？"),
            { { QMessageBox::Yes, QStringLiteral("停止并重新开始") },
                { QMessageBox::Open, QStringLiteral("查看发送任务") }, { QMessageBox::No, QStringLiteral("取消") } });
        if (answer == QMessageBox::Open) {
            emit jobPageRequested();
            return;
        }
        if (answer != QMessageBox::Yes)
            return;
        m_jobs->stop(); // waits for the job; a failure of it is passed over there
    }
    // A job of another process (a command line send) holds the data folder: say so before
    // the operator picks articles for nothing.
    if (const QString busy = JobLock::busy(GlobalConfig::dataFolder()); !busy.isEmpty()) {
        Dialogs::warning(this, busy);
        return;
    }
    QList<Harbek::WebSubmit::WebUserParam> users = GetSelectData();
    if (users.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择可以发送的账号（需有密码和已知的网站类型）。"));
        return;
    }
    FormSelectArticle picker(this);
    if (picker.exec() != Harbek::ConfigFrm::Yes)
        return;
    QList<Harbek::WebSubmit::WebDataParam> articles = picker.MyDatas;
    Harbek::Log::ReLog::Put(QStringLiteral("准备发送：账号 ") + QString::number(users.size())
            + QStringLiteral(" 个，文章 ") + QString::number(articles.size()) + QStringLiteral(" 篇"),
        kSendLabel);
    FormSendPlan plan(users, articles, this);
    if (plan.exec() != Harbek::ConfigFrm::Yes) {
        Harbek::Log::ReLog::Put(QStringLiteral("已取消发送：发送计划未确认"), kSendLabel);
        return;
    }
    SendJobRequest request = SendJobController::newRequest(std::move(users), std::move(articles));
    request.allowRepeat = plan.allowRepeat();
    request.includeUnhealthy = plan.includeUnhealthy(); // the plan's choice, for this job alone
    QString refusal;
    if (!m_jobs->start(std::move(request), &refusal))
        Dialogs::warning(this, refusal);
    refreshStopSend();
}

void UserControl_Users::导入帐号ToolStripMenuItem_Click()
{
    const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText());
    const QString webtype = GlobalConfig::GetID(ComboBox_WebType->currentText());
    if (groupid.isEmpty() || webtype.isEmpty()) {
        Dialogs::information(this,
            QStringLiteral("请先在上方的筛选中选择一个账号分组和一个网站类型，"
                           "导入的账号将存入所选的分组和类型。"));
        return;
    }
    // Accounts already stored under the same name and site type (or repeated in the file)
    // are left out, unless the operator allows duplicates here.
    const bool allowDuplicates = Dialogs::informationWithOption(
        this, AccountImportSummary::formatHelp(), QStringLiteral("允许重复（同一网站类型下已有同名账号时也导入）"));
    const QString path = Dialogs::getOpenFileName(this, OpenFileTitle(), OpenFileFilter());
    if (path.isEmpty())
        return;
    AccountImportSummary summary;
    QList<ImportedAccount> records;
    try {
        records = AccountImport::Parse(AccountImport::ReadFile(path), &summary.skipped, &summary.lines);
    } catch (const std::exception &e) {
        Dialogs::warning(this,
            QStringLiteral("无法读取账号列表文件“%1”，没有导入任何账号：").arg(QDir::toNativeSeparators(path))
                + errorText(e));
        return;
    }
    if (records.isEmpty()) {
        Dialogs::warning(this,
            QStringLiteral("文件“%1”中没有一行是账号，没有导入任何账号。\n\n").arg(QDir::toNativeSeparators(path))
                + AccountImportSummary::formatHelp());
        return;
    }
    summary.records = int(records.size());
    if (!allowDuplicates) {
        try {
            summary.duplicates = AccountImport::TakeDuplicates(records, webtype);
        } catch (const std::exception &e) {
            Dialogs::warning(this, QStringLiteral("无法读取已有的账号来检查重复，没有导入任何账号：") + errorText(e));
            return;
        }
    }
    std::unique_ptr<QProgressDialog> progress;
    if (records.size() > AccountImport::ProgressThreshold) {
        progress = std::make_unique<QProgressDialog>(this);
        progress->setWindowTitle(Dialogs::caption());
        progress->setWindowModality(Qt::ApplicationModal);
        // A cancel stops after the batch being stored: what is stored stays.
        progress->setCancelButtonText(QStringLiteral("取消"));
        progress->setMinimumDuration(0);
        progress->setRange(0, int(records.size()));
        progress->setLabelText(QStringLiteral("正在导入账号：0 / %1").arg(records.size()));
        progress->setValue(0);
    }
    const AccountImport::Outcome outcome = AccountImport::StoreAll(
        records, groupid, webtype,
        [&](int done) {
            if (!progress)
                return true;
            progress->setLabelText(QStringLiteral("正在导入账号：%1 / %2").arg(done).arg(records.size()));
            progress->setValue(done);
            QCoreApplication::processEvents(); // lets the cancel button be pressed
            return !progress->wasCanceled();
        },
        &summary.notStored);
    progress.reset();
    const int stored = outcome.stored;
    summary.stored = stored;
    Harbek::Log::ReLog::Put(summary.logLine(path), kLabel);
    // Why it ended early, before the summary of what was stored.
    if (!outcome.failure.isEmpty()) {
        const QString text = QStringLiteral(
            "导入在中途停止：数据库无法继续写入（%1）。文件中有 %2 条记录，已存入 %3 个账号，其余没有导入。")
                                 .arg(outcome.failure)
                                 .arg(summary.records)
                                 .arg(stored);
        Harbek::Log::ReLog::Put(text, kLabel);
        Dialogs::warning(this, text);
    } else if (outcome.cancelled) {
        const QString text
            = QStringLiteral("导入已取消：文件中有 %1 条记录，已存入 %2 个账号。").arg(summary.records).arg(stored);
        Harbek::Log::ReLog::Put(text, kLabel);
        Dialogs::information(this, text);
    }
    loadData();
    Dialogs::information(this, summary.describe());
}

void UserControl_Users::转移分组ToolStripMenuItem_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要转移分组的账号。"));
        return;
    }
    Harbek::ConfigFrm::FrmSelectComBox form(
        QStringLiteral("转移分组"), QStringLiteral("请选择目标分组："), QString(), this);
    // The choices come from the groups last read into GlobalConfig::Group_Users, which the filters
    // of this page also read.
    form.comBox->addItems(groupLabelsInListOrder());
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    // The dialog returns the label, and the id is taken from it. An empty text or one without a
    // positive id is treated as no choice, so accounts are not moved to a group that does not
    // exist.
    const QString target = GlobalConfig::GetID(form.resultData);
    if (ConvertHelper::ToInt(target) <= 0) {
        Dialogs::information(this, QStringLiteral("没有选择目标分组，账号未转移。"));
        return;
    }
    // Taken after the dialog has closed and held in a local, which the work reads by reference
    // while runBusy waits for it.
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        Harbek::ConfigFrm::runBusy(this, [&] { SqlHelper::moveAccountsToGroup(ids, target); });
    } catch (const std::exception &e) {
        Harbek::Log::ReLog::Put(QStringLiteral("转移账号分组失败：") + errorText(e), kLabel);
        Dialogs::warning(this, QStringLiteral("转移账号分组失败，没有转移任何账号：") + errorText(e));
        return;
    }
    // A full reload, because under a group filter the moved accounts may no longer belong in the
    // list.
    loadData();
}

void UserControl_Users::分配代理ToolStripMenuItem_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要分配代理的账号。"));
        return;
    }
    const QString path = Dialogs::getOpenFileName(
        this, QStringLiteral("选择代理列表文件（每行一个代理地址）"), QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QStringList proxies;
    QList<SkippedLine> skipped;
    try {
        proxies = ProxyPool::Parse(AccountImport::ReadFile(path), &skipped);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("无法读取代理列表：") + errorText(e));
        return;
    }
    if (!skipped.isEmpty()) {
        QString lines;
        for (const SkippedLine &line : std::as_const(skipped).first(std::min<qsizetype>(skipped.size(), 10)))
            lines += QStringLiteral("\n第 %1 行：%2").arg(line.line).arg(line.reason);
        Dialogs::warning(
            this, QStringLiteral("代理列表中有 %1 行无法识别，没有分配代理：").arg(skipped.size()) + lines);
        return;
    }
    if (proxies.isEmpty()) {
        Dialogs::information(
            this, QStringLiteral("代理列表中没有代理地址（每行写一个，如 socks5h://用户名:密码@主机:1080）。"));
        return;
    }
    Harbek::ConfigFrm::FrmInputStr_More form(
        QStringLiteral("分配代理"), QStringLiteral("每个代理分给几个账号："), QStringLiteral("1"), this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    const int perProxy = ConvertHelper::ToInt(form.resultText.trimmed());
    if (perProxy < 1) {
        Dialogs::information(this, QStringLiteral("请填写一个正整数：每个代理分给几个账号。"));
        return;
    }
    const QList<ProxyPool::Assignment> assignments
        = ProxyPool::Assign(m_model->ids(listView1->selectedRanges()), proxies, perProxy);
    int changed = 0;
    try {
        Harbek::ConfigFrm::runBusy(this, [&] { changed = ProxyPool::Store(assignments); });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("分配代理失败，没有修改任何账号：") + errorText(e));
        return;
    }
    loadData();
    Dialogs::information(this,
        QStringLiteral("已为 %1 个账号分配了代理（共 %2 个代理，每个代理 %3 个账号）。")
            .arg(changed)
            .arg(proxies.size())
            .arg(perProxy));
}

void UserControl_Users::button_DelCookie_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要清除登录缓存的账号。"));
        return;
    }
    // The login cache is addressed by site type and login name, not by id, so the records have to
    // be read before their entries can be cleared.
    QList<AccountRecord> accounts;
    try {
        accounts = SqlHelper::accountsForSend(m_model->ids(listView1->selectedRanges()));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取选中的账号失败：") + errorText(e));
        return;
    }
    for (auto it = accounts.crbegin(); it != accounts.crend(); ++it) {
        // An account of an unknown site type has no cached login to clear.
        if (!GlobalConfig::WebTypes.contains(it->webtype))
            continue;
        // The catch lies inside the loop, so that the remaining accounts are still handled.
        try {
            Harbek::WebSubmit::CacheWebUser::SaveCache(it->webtype, it->username, QString());
        } catch (...) {
            // One account's cache entry that cannot be cleared does not stop the others.
        }
    }
    Dialogs::information(this, QStringLiteral("选中账号的登录缓存已清除，下次发送时会重新登录。"));
}

void UserControl_Users::站点设置ToolStripMenuItem_Click()
{
    // The first selected account is offered for authorisation. With no usable id an empty text is
    // passed, and the dialog has no preference.
    const qint64 id = m_model->idOf(listView1->firstSelectedRow());
    FormSiteConfig form(this, id > 0 ? QString::number(id) : QString());
    form.exec();
    // An authorisation replaced passwords in the database; the list shows none, but a login
    // name may have changed with it.
    if (form.authorizedAny())
        loadData();
}
