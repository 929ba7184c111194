#include "settings/dialog/FormConfig.h"

#include "resources/Resources.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/ConfigFrm/FrmSynonyms.h"
#include "sdk/Helper/ConvertHelper.h"
#include "state/GlobalConfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using Harbek::ConfigFrm::DialogResult;
using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::ConvertHelper;

namespace {

// The range is set before the value because a QSpinBox starts with 0 to 99 and clamps whatever it
// is given. With this range a stored 600 shows as 600, 20000 shows as 10000 and -5 as 0.
QSpinBox *makeSpinner(QWidget *parent, int startValue)
{
    auto *spinner = new QSpinBox(parent);
    spinner->setRange(0, 10000);
    spinner->setSingleStep(1);
    spinner->setValue(startValue);
    spinner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spinner->setMinimumWidth(80);
    return spinner;
}

} // namespace

FormConfig::FormConfig(QWidget *parent)
    : QDialog(parent)
{
    InitializeComponent();
    // Must follow InitializeComponent: the control pointers are null until then.
    loadControls();
}

void FormConfig::InitializeComponent()
{
    setWindowTitle(QStringLiteral("发送设置"));

    // 1. Sending: the two pauses and the schedule.
    groupBox1 = new QGroupBox(QStringLiteral("发送"), this);
    label1 = new QLabel(QStringLiteral("发文间隔："), groupBox1);
    a1 = makeSpinner(groupBox1, 60);
    label1->setBuddy(a1);
    label2 = new QLabel(QStringLiteral("秒，全部发送时每发一篇后等待"), groupBox1);
    label3 = new QLabel(QStringLiteral("账号间隔："), groupBox1);
    a2 = makeSpinner(groupBox1, 3);
    label3->setBuddy(a2);
    label4 = new QLabel(QStringLiteral("秒，轮流发送时每发一篇后、全部发送时每个账号发完后等待"), groupBox1);
    label7 = new QLabel(QStringLiteral("发送方式："), groupBox1);
    A3_0 = new QRadioButton(QStringLiteral("轮流发送：每篇文章发一次，选中的账号轮流发布"), groupBox1);
    A3_1 = new QRadioButton(QStringLiteral("全部发送：每个选中的账号都发布每篇选中的文章"), groupBox1);
    A3_0->setChecked(true);
    allowRepeat = new QCheckBox(QStringLiteral("允许重复发布：账号已发布过的文章再次发送（默认跳过）"), groupBox1);
    allowRepeat->setObjectName(QStringLiteral("allowRepeat"));
    lanes = new QCheckBox(QStringLiteral("按网站并行发送"), groupBox1);
    lanes->setObjectName(QStringLiteral("lanes"));
    lanes->setToolTip(QStringLiteral("不同网站类型的文章同时发送，每个网站仍按发送方式的顺序和间隔发布"));
    // The short text fits the dialog's width like the boxes above it; the tip says which.
    includeUnhealthy = new QCheckBox(QStringLiteral("包括异常账号（上次检查未通过的账号也发送）"), groupBox1);
    includeUnhealthy->setObjectName(QStringLiteral("includeUnhealthy"));
    includeUnhealthy->setToolTip(QStringLiteral("上次检查为登录失败、无发布权限或已封禁的账号也参加发送"));

    auto *sending = new QGridLayout(groupBox1);
    sending->addWidget(label1, 0, 0);
    sending->addWidget(a1, 0, 1);
    sending->addWidget(label2, 0, 2);
    sending->addWidget(label3, 1, 0);
    sending->addWidget(a2, 1, 1);
    sending->addWidget(label4, 1, 2);
    sending->addWidget(label7, 2, 0, Qt::AlignTop);
    auto *schedule = new QVBoxLayout;
    schedule->setSpacing(0);
    schedule->addWidget(A3_0);
    schedule->addWidget(A3_1);
    sending->addLayout(schedule, 2, 1, 1, 2);
    sending->addWidget(allowRepeat, 3, 1, 1, 2);
    sending->addWidget(lanes, 4, 1, 1, 2);
    sending->addWidget(includeUnhealthy, 5, 1, 1, 2);
    sending->setColumnStretch(2, 1);
    sending->setVerticalSpacing(4);

    // 2. Rewriting: the four options with their counts, head and tail texts.
    groupBox2 = new QGroupBox(QStringLiteral("文章改写"), this);
    b1 = new QCheckBox(QStringLiteral("同义词替换"), groupBox2);
    button1 = new QPushButton(QStringLiteral("编辑同义词表…"), groupBox2);
    button1->setAutoDefault(false);
    b2 = new QCheckBox(QStringLiteral("段落随机打乱"), groupBox2);
    b3 = new QCheckBox(QStringLiteral("插入关键词链接"), groupBox2);
    label5 = new QLabel(QStringLiteral("每篇条数："), groupBox2);
    b3_1 = makeSpinner(groupBox2, 3);
    label5->setBuddy(b3_1);
    b4 = new QCheckBox(QStringLiteral("插入已发布文章的链接"), groupBox2);
    label6 = new QLabel(QStringLiteral("每篇条数："), groupBox2);
    b4_1 = makeSpinner(groupBox2, 3);
    label6->setBuddy(b4_1);
    button_blogHeadStr = new QPushButton(QStringLiteral("设置文章开头文字…"), groupBox2);
    button_blogEndStr = new QPushButton(QStringLiteral("设置文章结尾文字…"), groupBox2);
    for (QPushButton *button : { button_blogHeadStr, button_blogEndStr }) {
        button->setMinimumSize(168, 26);
        button->setAutoDefault(false);
    }

    auto *rewriting = new QGridLayout(groupBox2);
    rewriting->addWidget(b1, 0, 0);
    rewriting->addWidget(button1, 0, 1, 1, 2, Qt::AlignLeft);
    rewriting->addWidget(b2, 1, 0);
    rewriting->addWidget(b3, 2, 0);
    rewriting->addWidget(label5, 2, 1);
    rewriting->addWidget(b3_1, 2, 2, Qt::AlignLeft);
    rewriting->addWidget(b4, 3, 0);
    rewriting->addWidget(label6, 3, 1);
    rewriting->addWidget(b4_1, 3, 2, Qt::AlignLeft);
    auto *texts = new QHBoxLayout;
    texts->addWidget(button_blogHeadStr);
    texts->addStretch(1);
    texts->addWidget(button_blogEndStr);
    rewriting->addLayout(texts, 4, 0, 1, 4);
    rewriting->setColumnStretch(3, 1);
    rewriting->setVerticalSpacing(4);

    // 3. Save, bottom right.
    button_Save = new QPushButton(Properties::Resources::okIcon(), QStringLiteral("保存设置"), this);
    button_Save->setIconSize(QSize(24, 24));
    button_Save->setMinimumSize(107, 35);
    button_Save->setAutoDefault(false);
    // Enter saves from any field; Esc (like the close box) leaves without saving.
    button_Save->setDefault(true);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(button_Save);
    // The two boxes scroll on a screen too small for them; the save button stays in view.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(groupBox1);
    contentLayout->addWidget(groupBox2);
    contentLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);

    QWidget *order[] = { a1, a2, A3_0, A3_1, allowRepeat, lanes, includeUnhealthy, b1, button1, b2, b3, b3_1, b4, b4_1,
        button_blogHeadStr, button_blogEndStr, button_Save };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(button1, &QPushButton::clicked, this, &FormConfig::button1_Click);
    connect(button_blogHeadStr, &QPushButton::clicked, this, &FormConfig::button_blogHeadStr_Click);
    connect(button_blogEndStr, &QPushButton::clicked, this, &FormConfig::button_blogEndStr_Click);
    connect(button_Save, &QPushButton::clicked, this, &FormConfig::button_Save_Click);

    // Sizable: a fixed size would not fit a small screen. A scroll area's own size hint is
    // capped, so the size that shows everything unscrolled is taken from its content.
    const QMargins margins = layout->contentsMargins();
    const QSize contentSize = content->sizeHint();
    const QSize unscrolled(contentSize.width() + margins.left() + margins.right(),
        contentSize.height() + layout->spacing() + bottom->sizeHint().height() + margins.top() + margins.bottom());
    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(529, 377).expandedTo(unscrolled));
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
    a1->setFocus();
}

// Copies the record into the controls. The head and tail texts have no control here; their
// handlers read them when clicked.
void FormConfig::loadControls()
{
    const configParam &config = GlobalConfig::config;
    // A hand-edited settings file may hold values outside what the spinners offer; they
    // show the nearest value they can, and saving stores that.
    a1->setValue(config.a1());
    a2->setValue(config.a2());
    b3_1->setValue(config.b3_1());
    b4_1->setValue(config.b4_1());
    // Any value other than 1 shows as the rotating schedule, so a stored 2 becomes 0 at the next
    // save.
    if (config.a3() == 1)
        A3_1->setChecked(true);
    else
        A3_0->setChecked(true);
    b1->setChecked(config.b1());
    b2->setChecked(config.b2());
    b3->setChecked(config.b3());
    b4->setChecked(config.b4());
    allowRepeat->setChecked(config.allowRepeat());
    lanes->setChecked(config.lanes());
    includeUnhealthy->setChecked(config.includeUnhealthy());
}

void FormConfig::button1_Click()
{
    Harbek::ConfigFrm::FrmSynonyms editor(this);
    editor.exec();
}

// The input dialog starts from the current text, and any result but Yes leaves the record alone.
// An accepted text stays in effect for this run even if the settings dialog is then closed without
// saving.
void FormConfig::button_blogHeadStr_Click()
{
    Harbek::ConfigFrm::FrmInputStr_More input(QStringLiteral("文章开头文字"),
        QStringLiteral("发送时加在每篇文章正文前面的文字（可以使用 HTML）："), GlobalConfig::config.blogHeadStr(),
        this);
    if (input.exec() == DialogResult::Yes)
        GlobalConfig::config.setBlogHeadStr(input.resultText);
}

// Works as the head text does, on the text that follows the body.
void FormConfig::button_blogEndStr_Click()
{
    Harbek::ConfigFrm::FrmInputStr_More input(QStringLiteral("文章结尾文字"),
        QStringLiteral("发送时加在每篇文章正文后面的文字（可以使用 HTML）："), GlobalConfig::config.blogEndStr(), this);
    if (input.exec() == DialogResult::Yes)
        GlobalConfig::config.setBlogEndStr(input.resultText);
}

// Updates the record first, since saveConfig writes from it. The fields are stored one at a time,
// so a running job may briefly see a new wait with the old schedule. checkConcurrency has no
// control here and keeps its value.
void FormConfig::button_Save_Click()
{
    configParam &config = GlobalConfig::config;
    config.setA1(ConvertHelper::ToInt(a1->value()));
    config.setA2(ConvertHelper::ToInt(a2->value()));
    config.setA3(A3_1->isChecked() ? 1 : 0);
    config.setB1(b1->isChecked());
    config.setB2(b2->isChecked());
    config.setB3(b3->isChecked());
    config.setB3_1(ConvertHelper::ToInt(b3_1->value()));
    config.setB4(b4->isChecked());
    config.setB4_1(ConvertHelper::ToInt(b4_1->value()));
    config.setAllowRepeat(allowRepeat->isChecked());
    config.setLanes(lanes->isChecked());
    config.setIncludeUnhealthy(includeUnhealthy->isChecked());

    QString error;
    if (!GlobalConfig::saveConfig(&error)) {
        // The new values are in effect for this run; only the file is behind. The dialog stays
        // open so the operator can try again.
        Dialogs::warning(
            this, QStringLiteral("设置已在本次运行中生效，但没能写入设置文件，下次启动不会保留：\n") + error);
        return;
    }
    Dialogs::information(this, QStringLiteral("设置已保存。"));
    // Reached only after a successful write, so exec() returns Yes just for saved settings.
    done(DialogResult::Yes);
}
