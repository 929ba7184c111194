/*
 * Runs the editor window for one keyword, either blank with a preset link or filled with the
 * caller's values. Both constructors build the widgets first and then fill the group combo from
 * Group, whose last entry opens the group manager instead of naming a group. The group chosen
 * before such a visit is remembered and chosen again afterwards. Saving copies the fields into the
 * public members, checks them and closes with Yes only when they pass.
 */
#include "keywords/FormWordEdit.h"

#include "groups/FormGroup.h"
#include "groups/GroupFilter.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/WebUrl.h"
#include "state/GlobalConfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

const QString &FormWordEdit::LinkPreset()
{
    static const QString preset = QStringLiteral("https://");
    return preset;
}

// The parameter is moved into the member of the same name, so the body leaves the parameter alone
// and LoadGroup reads the member.
FormWordEdit::FormWordEdit(GroupMap Group, QWidget *parent)
    : QDialog(parent)
    , Group(std::move(Group))
{
    InitializeComponent();
    textBox2->setText(LinkPreset());
    LoadGroup();
    comboBox1->setCurrentIndex(-1);
}

FormWordEdit::FormWordEdit(
    const QString &word, const QString &url, const QString &groupid, GroupMap Group, QWidget *parent)
    : QDialog(parent)
    , word(word)
    , url(url)
    , groupid(groupid)
    , Group(std::move(Group))
{
    InitializeComponent();
    textBox1->setText(word);
    textBox2->setText(url);
    LoadGroup();
    chooseGroup(groupid);
}

void FormWordEdit::InitializeComponent()
{
    setObjectName(QStringLiteral("FormWordEdit"));
    setWindowTitle(QStringLiteral("编辑关键词"));

    textBox1 = new QLineEdit;
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox2 = new QLineEdit;
    textBox2->setObjectName(QStringLiteral("textBox2"));
    comboBox1 = new QComboBox;
    comboBox1->setObjectName(QStringLiteral("comboBox1"));
    comboBox1->setPlaceholderText(QStringLiteral("请选择分组"));
    button1 = new QPushButton(Properties::Resources::okIcon(), QStringLiteral("保存"));
    button1->setObjectName(QStringLiteral("button1"));
    button1->setIconSize(QSize(24, 24));
    button1->setDefault(true);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("关键词："), textBox1);
    form->addRow(QStringLiteral("链接地址："), textBox2);
    form->addRow(QStringLiteral("所属分组："), comboBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    Harbek::ConfigFrm::setFixedDialogFrame(this, QSize(385, 138));
    // The combo is still empty here; LoadGroup and chooseGroup work under a signal blocker, so
    // filling it does not reach the handler.
    connect(button1, &QPushButton::clicked, this, &FormWordEdit::button1_Click);
    connect(comboBox1, &QComboBox::currentIndexChanged, this, &FormWordEdit::comboBox1_SelectedIndexChanged);
    textBox1->setFocus();
}

void FormWordEdit::LoadGroup()
{
    // Clearing a combo with a chosen entry reports index -1 at a count of 0, and the handler's
    // test (-1 == 0 - 1) would take that for the manage-groups entry and open the manager.
    const QSignalBlocker block(comboBox1);
    comboBox1->clear();
    for (const auto &entry : std::as_const(Group))
        comboBox1->addItem(entry.second, entry.first);
    comboBox1->addItem(GroupFilter::ManageGroupsText());
    comboBox1->setCurrentIndex(-1);
    m_lastGroupId.clear();
}

void FormWordEdit::chooseGroup(const QString &id)
{
    const QSignalBlocker block(comboBox1);
    const int chosen = id.isEmpty() ? -1 : comboBox1->findData(id);
    comboBox1->setCurrentIndex(chosen);
    // With the signal blocked the handler does not record this choice, so it is recorded here; an
    // id that was not found is stored as no choice.
    m_lastGroupId = chosen >= 0 ? id : QString();
}

void FormWordEdit::comboBox1_SelectedIndexChanged(int index)
{
    // The manage-groups entry is known by its place, so it must stay last: with three groups the
    // count is 4 and its index is 3.
    const bool manage = index == comboBox1->count() - 1;
    if (!manage) {
        m_lastGroupId = index >= 0 ? comboBox1->itemData(index).toString() : QString();
        return;
    }
    // Copied now because LoadGroup below clears m_lastGroupId.
    const QString before = m_lastGroupId;
    FormGroup form(GlobalConfig::gtype::words, this);
    form.exec();
    try {
        // When read throws, Group keeps its earlier entries and the combo is rebuilt from those.
        Group = GroupFilter::read(GlobalConfig::gtype::words);
    } catch (const std::exception &e) {
        Harbek::ConfigFrm::Dialogs::warning(this, QStringLiteral("读取关键词分组失败：") + QString::fromUtf8(e.what()));
    }
    LoadGroup();
    // A single group added there is the one meant; otherwise the choice made before stays.
    chooseGroup(form.addedGroupIds().size() == 1 ? form.addedGroupIds().first() : before);
}

// A refused save leaves the dialog open with the members already overwritten, so they count only
// after Yes.
void FormWordEdit::button1_Click()
{
    word = textBox1->text();
    url = textBox2->text();
    groupid = GlobalConfig::GetID(comboBox1->currentText());
    if (Harbek::Helper::ConvertHelper::ToInt(groupid) <= 0) {
        Harbek::ConfigFrm::Dialogs::information(this, QStringLiteral("请选择关键词所属的分组。"));
        return;
    }
    // The link goes into every post: a web address or none, never a script. The preset
    // prefix left as it was means no link.
    url = url.trimmed();
    // Trimming comes first, so the preset with spaces around it also ends as an empty link.
    if (url == LinkPreset())
        url.clear();
    if (!url.isEmpty() && !Harbek::Helper::WebUrl::isAbsoluteHttp(url)) {
        Harbek::ConfigFrm::Dialogs::information(
            this, QStringLiteral("链接地址必须是以 http:// 或 https:// 开头的完整网址（或者留空）。"));
        return;
    }
    done(Harbek::ConfigFrm::Yes);
}
