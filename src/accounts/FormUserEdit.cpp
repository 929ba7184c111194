#include "accounts/FormUserEdit.h"

#include "groups/FormGroup.h"
#include "groups/GroupFilter.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/BusyWork.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/ProxyCheck.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;

namespace {

// The manage-groups entry is told apart by this item role, not by its text: a group may be
// named with any text, the marker included, and must still be choosable.
constexpr int kManageRole = Qt::UserRole + 1;

// Qt's "nothing selected" index of -1 gives false. An entry without the role returns an invalid
// QVariant, which converts to false, so the tag set in loadChoices is what makes the difference.
bool isManageEntry(const QComboBox *box, int index)
{
    return index >= 0 && box->itemData(index, kManageRole).toBool();
}

// The entry whose text is exactly `text`, the manage-groups entry never; -1 when none is.
int entryFor(const QComboBox *box, const QString &text)
{
    // An empty label stands for "no choice" and must not match an entry that happens to have empty
    // text.
    if (text.isEmpty())
        return -1;
    // The search begins at the placeholder entry, so a label equal to that text selects it. Of two
    // entries with the same text the upper one wins.
    for (int i = 0; i < box->count(); ++i)
        if (!isManageEntry(box, i) && box->itemText(i) == text)
            return i;
    return -1;
}

} // namespace

// The function-local static is built on the first call and lives until the program ends, so the
// returned reference stays valid. The three functions below work the same way.
const QString &FormUserEdit::WebTypePlaceholderText()
{
    static const QString text = QStringLiteral("请选择网站类型");
    return text;
}

const QString &FormUserEdit::GroupPlaceholderText()
{
    static const QString text = QStringLiteral("请选择账号分组");
    return text;
}

const QString &FormUserEdit::ManageGroupsMarker()
{
    static const QString text = QStringLiteral("管理分组");
    return text;
}

const QString &FormUserEdit::ManageGroupsText()
{
    // Built from the marker, so that the full text contains it by construction: "＋ 管理分组…".
    static const QString text = QStringLiteral("＋ ") + ManageGroupsMarker() + QStringLiteral("…");
    return text;
}

FormUserEdit::FormUserEdit(QWidget *parent)
    : QDialog(parent)
{
    InitializeComponent();
}

FormUserEdit::FormUserEdit(const QString &_userName, const QString &_userPass, const QString &_webType,
    const QString &_groupid, QWidget *parent)
    : QDialog(parent)
    , userName(_userName)
    , userPass(_userPass)
    , webType(_webType)
    , groupId(_groupid)
{
    // The widgets must exist before the text boxes can be filled. The choices are loaded right
    // away as well, so the boxes are usable before the dialog is shown; the first show loads them
    // again from the same labels.
    InitializeComponent();
    textBox1->setText(userName);
    textBox2->setText(userPass);
    loadWebtype();
}

void FormUserEdit::InitializeComponent()
{
    setObjectName(QStringLiteral("FormUserEdit"));
    setWindowTitle(QStringLiteral("账号信息"));

    label1 = new QLabel(QStringLiteral("账号："));
    label1->setObjectName(QStringLiteral("label1"));
    textBox1 = new QLineEdit;
    textBox1->setObjectName(QStringLiteral("textBox1"));
    label2 = new QLabel(QStringLiteral("密码："));
    label2->setObjectName(QStringLiteral("label2"));
    textBox2 = new QLineEdit;
    textBox2->setObjectName(QStringLiteral("textBox2"));
    textBox2->setEchoMode(QLineEdit::Password);
    label3 = new QLabel(QStringLiteral("网站类型："));
    label3->setObjectName(QStringLiteral("label3"));
    ComboBox_WebType = new QComboBox;
    ComboBox_WebType->setObjectName(QStringLiteral("ComboBox_WebType"));
    ComboBox_WebType->setEditable(false);
    ComboBox_WebType->setPlaceholderText(WebTypePlaceholderText());
    ComboBox_WebType->setMaxVisibleItems(16);
    label4 = new QLabel(QStringLiteral("分组："));
    label4->setObjectName(QStringLiteral("label4"));
    ComboBox_Group = new QComboBox;
    ComboBox_Group->setObjectName(QStringLiteral("ComboBox_Group"));
    ComboBox_Group->setEditable(false);
    ComboBox_Group->setPlaceholderText(GroupPlaceholderText());

    const double sx = fontMetrics().averageCharWidth() / 6.0;
    for (QWidget *field : { static_cast<QWidget *>(textBox1), static_cast<QWidget *>(textBox2),
             static_cast<QWidget *>(ComboBox_WebType), static_cast<QWidget *>(ComboBox_Group) })
        field->setMinimumWidth(int(261 * sx));
    labelHint = new QLabel;
    labelHint->setObjectName(QStringLiteral("labelHint"));
    labelHint->setWordWrap(true);
    QPalette quiet = labelHint->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
    labelHint->setPalette(quiet);
    labelHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest hints, so the dialog keeps its size whichever site type is chosen.
    labelHint->setMinimumHeight(labelHint->fontMetrics().lineSpacing() * 4 + 4);
    labelProxy = new QLabel(QStringLiteral("代理："));
    labelProxy->setObjectName(QStringLiteral("labelProxy"));
    textBoxProxy = new QLineEdit;
    textBoxProxy->setObjectName(QStringLiteral("textBoxProxy"));
    textBoxProxy->setPlaceholderText(QStringLiteral("可不填；如 socks5h://主机:1080"));
    textBoxProxy->setToolTip(QStringLiteral("本账号的所有请求经此代理发出。支持 http://、https://、socks5://、"
                                            "socks5h://（由代理解析域名），可带用户名：socks5h://用户名@主机:1080、"
                                            "http://主机:3128。不填则用站点设置中的代理，或直接连接。"));
    textBoxProxyPass = new QLineEdit;
    textBoxProxyPass->setObjectName(QStringLiteral("textBoxProxyPass"));
    textBoxProxyPass->setEchoMode(QLineEdit::Password);
    textBoxProxyPass->setPlaceholderText(QStringLiteral("可不填；代理需要账号时填写"));
    labelProxyPass = new QLabel(QStringLiteral("代理密码："));
    labelProxyPass->setObjectName(QStringLiteral("labelProxyPass"));
    labelProxyPass->setBuddy(textBoxProxyPass);
    button_TestProxy = new QPushButton(QStringLiteral("测试"));
    button_TestProxy->setObjectName(QStringLiteral("button_TestProxy"));
    button_TestProxy->setAutoDefault(false);
    labelProxy->setBuddy(textBoxProxy);
    label1->setBuddy(textBox1);
    label2->setBuddy(textBox2);
    label3->setBuddy(ComboBox_WebType);
    label4->setBuddy(ComboBox_Group);

    button1 = new QPushButton(Properties::Resources::okIcon(), QStringLiteral("确定"));
    button1->setObjectName(QStringLiteral("button1"));
    button2 = new QPushButton(Properties::Resources::noIcon(), QStringLiteral("取消"));
    button2->setObjectName(QStringLiteral("button2"));
    for (QPushButton *button : { button1, button2 }) {
        button->setIconSize(QSize(24, 24));
        button->setMinimumSize(int(84 * sx), 32);
        button->setAutoDefault(false);
    }
    // Enter confirms from any field; Esc (like the close box) cancels.
    button1->setDefault(true);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(6);
    fields->addWidget(label1, 0, 0);
    fields->addWidget(textBox1, 0, 1);
    fields->addWidget(label2, 1, 0);
    fields->addWidget(textBox2, 1, 1);
    fields->addWidget(label3, 2, 0);
    fields->addWidget(ComboBox_WebType, 2, 1);
    fields->addWidget(label4, 3, 0);
    fields->addWidget(ComboBox_Group, 3, 1);
    fields->addWidget(labelHint, 4, 1);
    // The proxy's address and its password each get a whole row, so neither example text is
    // cut; 测试 sits beside the password, the last of what it tries.
    fields->addWidget(labelProxy, 5, 0);
    fields->addWidget(textBoxProxy, 5, 1);
    auto *proxyPassRow = new QHBoxLayout;
    proxyPassRow->addWidget(textBoxProxyPass, 1);
    proxyPassRow->addWidget(button_TestProxy);
    fields->addWidget(labelProxyPass, 6, 0);
    fields->addLayout(proxyPassRow, 6, 1);
    fields->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button2);
    buttons->addStretch(1);
    buttons->addWidget(button1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 9, 15, 12);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addSpacing(10);
    layout->addLayout(buttons);

    // The order on screen: the four fields top to bottom, then the buttons left to right.
    setTabOrder(textBox1, textBox2);
    setTabOrder(textBox2, ComboBox_WebType);
    setTabOrder(ComboBox_WebType, ComboBox_Group);
    setTabOrder(ComboBox_Group, textBoxProxy);
    setTabOrder(textBoxProxy, textBoxProxyPass);
    setTabOrder(textBoxProxyPass, button_TestProxy);
    setTabOrder(button_TestProxy, button2);
    setTabOrder(button2, button1);

    connect(ComboBox_Group, &QComboBox::currentIndexChanged, this, &FormUserEdit::ComboBox_Group_SelectedIndexChanged);
    connect(ComboBox_WebType, &QComboBox::currentIndexChanged, this, &FormUserEdit::updateHints);
    updateHints();
    connect(button1, &QPushButton::clicked, this, &FormUserEdit::button1_Click);
    connect(button2, &QPushButton::clicked, this, &FormUserEdit::button2_Click);
    connect(button_TestProxy, &QPushButton::clicked, this, &FormUserEdit::button_TestProxy_Click);

    // Sizable: the hints under the fields change height with the site type.
    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(400, 173));
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
}

void FormUserEdit::showEvent(QShowEvent *event)
{
    // A show event also arrives when a minimised window is restored. Loading again then would
    // throw away what the operator has chosen meanwhile.
    if (!m_shownOnce) {
        // Set before the call: loading may open a warning, whose event loop could deliver another
        // show event.
        m_shownOnce = true;
        FormUserEdit_Shown();
    }
    QDialog::showEvent(event);
}

void FormUserEdit::FormUserEdit_Shown()
{
    loadWebtype();
    textBox1->setFocus();
}

void FormUserEdit::loadWebtype()
{
    // For a new account both labels are empty, so nothing is chosen and both boxes show their
    // placeholder.
    loadChoices(webType, groupId);
}

void FormUserEdit::loadChoices(const QString &webTypeLabel, const QString &groupLabel, const QString &groupid)
{
    {
        // Keeps the refill from calling updateHints for passing states; it is called once at the
        // end instead.
        const QSignalBlocker block(ComboBox_WebType);
        ComboBox_WebType->clear();
        ComboBox_WebType->addItem(WebTypePlaceholderText());
        for (const SiteTypeTable::Entry &entry : GlobalConfig::WebTypes)
            ComboBox_WebType->addItem(GlobalConfig::MakeLabel(entry.name, entry.key));
        // A label that is not found gives -1, which clears the selection and shows the placeholder
        // text.
        ComboBox_WebType->setCurrentIndex(entryFor(ComboBox_WebType, webTypeLabel));
    }

    GroupFilter::GroupMap groups;
    QString failure;
    // A failed read leaves the map empty, and the message waits until both boxes are filled. The
    // group box then still offers the manage-groups entry.
    try {
        groups = GroupFilter::readAccountGroups();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    {
        const QSignalBlocker block(ComboBox_Group);
        ComboBox_Group->clear();
        ComboBox_Group->addItem(GroupPlaceholderText());
        for (const auto &entry : std::as_const(groups))
            ComboBox_Group->addItem(entry.second);
        ComboBox_Group->addItem(ManageGroupsText());
        ComboBox_Group->setItemData(ComboBox_Group->count() - 1, true, kManageRole);
        // The label is looked up first, but a given id replaces that result: after one group was
        // added, the new group wins over the earlier choice.
        int chosen = entryFor(ComboBox_Group, groupLabel);
        if (!groupid.isEmpty())
            chosen = entryFor(ComboBox_Group, GroupFilter::labelFor(groups, groupid));
        ComboBox_Group->setCurrentIndex(chosen);
        // The slot that normally records the label did not run while signals were blocked.
        m_lastGroupLabel = chosen >= 0 ? ComboBox_Group->itemText(chosen) : QString();
    }
    updateHints();
    if (!failure.isEmpty())
        Dialogs::warning(this, QStringLiteral("读取账号分组失败：") + failure);
}

void FormUserEdit::ComboBox_Group_SelectedIndexChanged(int index)
{
    if (!isManageEntry(ComboBox_Group, index)) {
        m_lastGroupLabel = index >= 0 ? ComboBox_Group->itemText(index) : QString();
        return;
    }
    // What the operator chose so far stays chosen; a single group added is chosen for them.
    const QString webTypeLabel = ComboBox_WebType->currentIndex() >= 0 ? ComboBox_WebType->currentText() : QString();
    // A copy, because loadChoices takes the label by reference and overwrites m_lastGroupLabel
    // before it returns.
    const QString groupLabel = m_lastGroupLabel;
    FormGroup form(GlobalConfig::gtype::Users, this);
    // The result is ignored, as groups may have changed however the manager was closed. With no
    // group or several added, the old label is looked up again; if that group was renamed or
    // deleted, the placeholder shows.
    form.exec();
    loadChoices(webTypeLabel, groupLabel, form.addedGroupIds().size() == 1 ? form.addedGroupIds().first() : QString());
}

void FormUserEdit::button1_Click()
{
    userName = textBox1->text();
    userPass = textBox2->text();
    const QString key = GlobalConfig::GetID(ComboBox_WebType->currentText());
    const QString group = isManageEntry(ComboBox_Group, ComboBox_Group->currentIndex())
        ? QString()
        : GlobalConfig::GetID(ComboBox_Group->currentText());
    QStringList missing;
    QWidget *first = nullptr;
    const auto require = [&](bool given, const QString &field, QWidget *widget) {
        if (given)
            return;
        missing.append(field);
        if (!first)
            first = widget;
    };
    require(!userName.isEmpty(), QStringLiteral("账号"), textBox1);
    require(!userPass.isEmpty(), QStringLiteral("密码"), textBox2);
    require(!key.isEmpty(), QStringLiteral("网站类型"), ComboBox_WebType);
    require(!group.isEmpty(), QStringLiteral("账号分组"), ComboBox_Group);
    if (!missing.isEmpty()) {
        Dialogs::information(this,
            QStringLiteral("请填写%1（账号、密码、网站类型和账号分组都必须填写）。")
                .arg(missing.join(QStringLiteral("、"))));
        first->setFocus();
        return;
    }
    QString why;
    const QString chosenProxy = proxyFromFields(&why);
    if (!why.isEmpty()) {
        Dialogs::information(this, QStringLiteral("代理设置无效：%1").arg(why));
        textBoxProxy->setFocus();
        return;
    }
    webType = key;
    groupId = group;
    proxy = chosenProxy;
    done(Harbek::ConfigFrm::Yes);
}

void FormUserEdit::setProxy(const QString &url)
{
    proxy = url;
    if (url.trimmed().isEmpty() || !Harbek::WebSubmit::AccountProxy::isValid(url)) {
        textBoxProxy->setText(Harbek::WebSubmit::AccountProxy::displayText(url));
        textBoxProxyPass->clear();
        return;
    }
    const Harbek::WebSubmit::ProxySetting setting = Harbek::WebSubmit::AccountProxy::parse(url);
    textBoxProxy->setText(Harbek::WebSubmit::AccountProxy::storedText(setting));
    textBoxProxyPass->setText(setting.password);
}

QString FormUserEdit::proxyFromFields(QString *why) const
{
    const QString typed = textBoxProxy->text().trimmed();
    if (typed.isEmpty())
        return QString();
    if (!Harbek::WebSubmit::AccountProxy::isValid(typed, why))
        return QString();
    Harbek::WebSubmit::ProxySetting setting = Harbek::WebSubmit::AccountProxy::parse(typed);
    // A password typed into the URL wins; otherwise the masked field's.
    if (setting.password.isEmpty() && !textBoxProxyPass->text().isEmpty()) {
        if (setting.user.isEmpty()) {
            *why = QStringLiteral("填写了代理密码，但代理地址中没有用户名（应写成 socks5h://用户名@主机:端口）");
            return QString();
        }
        setting.password = textBoxProxyPass->text();
    }
    return Harbek::WebSubmit::AccountProxy::fullText(setting);
}

void FormUserEdit::button_TestProxy_Click()
{
    QString why;
    const QString url = proxyFromFields(&why);
    if (!why.isEmpty() || url.isEmpty()) {
        Dialogs::information(
            this, why.isEmpty() ? QStringLiteral("请先填写代理地址。") : QStringLiteral("代理设置无效：%1").arg(why));
        return;
    }
    const QString key
        = ComboBox_WebType->currentIndex() >= 0 ? GlobalConfig::GetID(ComboBox_WebType->currentText()) : QString();
    QUrl target;
    try {
        target = Harbek::WebSubmit::ProxyCheck::serviceAddress(key);
    } catch (const Harbek::WebSubmit::PostError &e) {
        Dialogs::warning(this, e.message());
        return;
    }
    if (target.isEmpty()) {
        Dialogs::information(
            this, QStringLiteral("请先选择网站类型（Ghost 需要在站点设置中填写 base_url）：测试会经代理连接该网站。"));
        return;
    }
    Harbek::WebSubmit::ProxyCheck::Result result;
    Harbek::ConfigFrm::runBusy(this, [&] { result = Harbek::WebSubmit::ProxyCheck::run(url, target); });
    if (result.usable)
        Dialogs::information(this, result.text);
    else
        Dialogs::warning(this, result.text);
}

void FormUserEdit::updateHints()
{
    const QString key
        = ComboBox_WebType->currentIndex() >= 0 ? GlobalConfig::GetID(ComboBox_WebType->currentText()) : QString();
    // The routine registered for the site type supplies both hints. Without one, the placeholders
    // of the previous type are cleared too, or they would describe the wrong site.
    const Harbek::WebSubmit::Routine *routine = Harbek::WebSubmit::Routines::find(key);
    if (!routine) {
        textBox1->setPlaceholderText(QString());
        textBox2->setPlaceholderText(QString());
        labelHint->setText(QStringLiteral("先选择网站类型：不同的网站，账号和密码栏要填的内容不同。"));
        return;
    }
    textBox1->setPlaceholderText(routine->loginHint);
    textBox2->setPlaceholderText(routine->passwordHint);
    // The three-argument arg() replaces the markers in one pass, so a percent sign with a digit
    // inside a hint is not taken for a marker.
    labelHint->setText(
        QStringLiteral("%1 账号：%2\n%1 密码：%3").arg(routine->name, routine->loginHint, routine->passwordHint));
}

void FormUserEdit::button2_Click()
{
    // Callers test for Yes, so this value and the Rejected result of Esc both mean that nothing is
    // to be stored.
    done(Harbek::ConfigFrm::No);
}
