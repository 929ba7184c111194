#include "accounts/FormSiteConfig.h"

#include "accounts/FormAuthorizeWait.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/PrivateCa.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/DesktopAuthorization.h"
#include "sdk/WebSubmit/routines/WebSubmit_blogger.h"
#include "sdk/WebSubmit/routines/WebSubmit_tumblr.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <thread>

using Harbek::ConfigFrm::Dialogs;
using Harbek::WebSubmit::SitesIniFile;
using Harbek::WebSubmit::WebSubmit_blogger;
using Harbek::WebSubmit::WebSubmit_tumblr;

namespace {

const QString kLabel = QStringLiteral("站点设置");
const QString kBaseUrl = QStringLiteral("base_url");
const QString kCaFile = QStringLiteral("ca_file");
constexpr int kCaFileColumn = 2;
const QString kProxy = QStringLiteral("proxy");

// One opener shared by every instance of the dialog. It is empty until setBrowserOpener() is
// called, and an empty one means the desktop's default browser.
FormSiteConfig::BrowserOpener &browserOpener()
{
    static FormSiteConfig::BrowserOpener opener;
    return opener;
}

QLineEdit *secretEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// What the authorising thread leaves for the dialog.
struct AuthorizationResult
{
    // The worker fills these fields and the UI thread reads them only after join(), so they need
    // no lock. A non-empty credential is what counts as success.
    QString credential;
    QString error;
    bool cancelled = false;
};

} // namespace

// Affects later authorisations in any instance. Passing an empty function brings back the default
// browser.
void FormSiteConfig::setBrowserOpener(BrowserOpener opener)
{
    browserOpener() = std::move(opener);
}

// The order matters: InitializeComponent() creates the widgets and fills m_secrets, which
// loadSettings() walks through, and loadAccounts() needs the site type box to be filled.
FormSiteConfig::FormSiteConfig(QWidget *parent, const QString &preferredUserId)
    : QDialog(parent)
    , m_preferredUserId(preferredUserId)
{
    InitializeComponent();
    loadSettings();
    loadAccounts();
}

void FormSiteConfig::InitializeComponent()
{
    setObjectName(QStringLiteral("FormSiteConfig"));
    setWindowTitle(QStringLiteral("站点设置"));

    auto *endpointLabel = new QLabel(
        QStringLiteral("接口地址：留空表示使用该服务的官方地址；自建站点或本机测试服务可在这里填写（只接受 https，"
                       "本机回环地址也可用 http）。"),
        this);
    endpointLabel->setWordWrap(true);
    tableEndpoints = new QTableWidget(0, 3, this);
    tableEndpoints->setObjectName(QStringLiteral("tableEndpoints"));
    tableEndpoints->setHorizontalHeaderLabels(
        { QStringLiteral("网站类型"), QStringLiteral("接口地址"), QStringLiteral("私有 CA 证书") });
    tableEndpoints->verticalHeader()->setVisible(false);
    tableEndpoints->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableEndpoints->setSelectionMode(QAbstractItemView::SingleSelection);
    tableEndpoints->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tableEndpoints->horizontalHeader()->setStretchLastSection(true);
    tableEndpoints->setMinimumHeight(fontMetrics().height() * 12);
    for (const SiteTypeTable::Entry &entry : GlobalConfig::WebTypes) {
        const int row = tableEndpoints->rowCount();
        tableEndpoints->insertRow(row);
        auto *name = new QTableWidgetItem(entry.name);
        name->setData(Qt::UserRole, entry.key);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tableEndpoints->setItem(row, 0, name);
        tableEndpoints->setItem(row, 1, new QTableWidgetItem(QString()));
        tableEndpoints->setItem(row, kCaFileColumn, new QTableWidgetItem(QString()));
    }
    tableEndpoints->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tableEndpoints->horizontalHeader()->setSectionResizeMode(kCaFileColumn, QHeaderView::Stretch);
    auto *caLabel = new QLabel(QStringLiteral("私有 CA 证书：自建站点的证书由内部证书颁发机构签发时，填写该机构的 "
                                              "PEM 证书文件；它只用于这一网站类型，系统信任的证书照常有效。"),
        this);
    caLabel->setWordWrap(true);
    button_CaFile = new QPushButton(QStringLiteral("选择证书文件…"), this);
    button_CaFile->setObjectName(QStringLiteral("button_CaFile"));
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(caLabel, 1);
    caRow->addWidget(button_CaFile);

    button_Save = Harbek::ConfigFrm::StockButtons::ok(QStringLiteral("保存"), this);
    button_Save->setObjectName(QStringLiteral("button_Save"));
    button_Save->setDefault(true);
    button_Cancel = Harbek::ConfigFrm::StockButtons::no(QStringLiteral("取消"), this);
    button_Cancel->setObjectName(QStringLiteral("button_Cancel"));

    auto *right = new QVBoxLayout;
    right->addWidget(makeProxyGroup());
    right->addWidget(makeClientGroup());
    right->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(endpointLabel);
    left->addWidget(tableEndpoints, 1);
    left->addLayout(caRow);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Save);
    buttons->addWidget(button_Cancel);
    // Everything but the two buttons scrolls on a screen too small for it.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(top, 1);
    contentLayout->addWidget(makeAuthorizeGroup());
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    connect(button_Save, &QPushButton::clicked, this, &FormSiteConfig::button_Save_Click);
    connect(button_CaFile, &QPushButton::clicked, this, &FormSiteConfig::button_CaFile_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(860, 560));
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
}

QGroupBox *FormSiteConfig::makeProxyGroup()
{
    groupProxy = new QGroupBox(QStringLiteral("代理（所有网站类型共用，本机回环地址不走代理）"), this);
    comboProxyType = new QComboBox(groupProxy);
    comboProxyType->setObjectName(QStringLiteral("comboProxyType"));
    // The item data is the value written to the file. The empty one must stay at index 0, because
    // the enabling slot treats any index above 0 as a proxy in use and an unknown type falls back
    // to 0.
    comboProxyType->addItem(QStringLiteral("不使用代理"), QString());
    comboProxyType->addItem(QStringLiteral("HTTP"), QStringLiteral("http"));
    comboProxyType->addItem(QStringLiteral("HTTPS"), QStringLiteral("https"));
    comboProxyType->addItem(QStringLiteral("SOCKS5"), QStringLiteral("socks5"));
    textProxyHost = new QLineEdit(groupProxy);
    textProxyHost->setObjectName(QStringLiteral("textProxyHost"));
    spinProxyPort = new QSpinBox(groupProxy);
    spinProxyPort->setObjectName(QStringLiteral("spinProxyPort"));
    spinProxyPort->setRange(1, 65535);
    // Shown until the file supplies a port above 0.
    spinProxyPort->setValue(1080);
    textProxyUser = new QLineEdit(groupProxy);
    textProxyUser->setObjectName(QStringLiteral("textProxyUser"));
    textProxyPassword = secretEdit(groupProxy);
    textProxyPassword->setObjectName(QStringLiteral("textProxyPassword"));

    auto *form = new QFormLayout(groupProxy);
    form->addRow(QStringLiteral("类型："), comboProxyType);
    form->addRow(QStringLiteral("主机："), textProxyHost);
    form->addRow(QStringLiteral("端口："), spinProxyPort);
    form->addRow(QStringLiteral("用户名："), textProxyUser);
    form->addRow(QStringLiteral("密码："), textProxyPassword);
    // Connected after the items are added: the first addItem() changes the current index, and the
    // slot would then touch the host, port, user and password fields before they exist.
    connect(
        comboProxyType, &QComboBox::currentIndexChanged, this, &FormSiteConfig::comboProxyType_SelectedIndexChanged);
    // Registering a field here is what makes loadSettings() and saveSettings() handle it as a
    // secret, with the given section and name. A new secret field needs such an entry and no
    // further code in either method.
    m_secrets.append({ textProxyPassword, kProxy, QStringLiteral("password") });
    return groupProxy;
}

QGroupBox *FormSiteConfig::makeClientGroup()
{
    groupClients = new QGroupBox(QStringLiteral("本程序在服务上注册的应用（OAuth 客户端）"), this);
    textGoogleClientId = new QLineEdit(groupClients);
    textGoogleClientId->setObjectName(QStringLiteral("textGoogleClientId"));
    textGoogleClientSecret = secretEdit(groupClients);
    textGoogleClientSecret->setObjectName(QStringLiteral("textGoogleClientSecret"));
    textTumblrConsumerKey = new QLineEdit(groupClients);
    textTumblrConsumerKey->setObjectName(QStringLiteral("textTumblrConsumerKey"));
    textTumblrConsumerSecret = secretEdit(groupClients);
    textTumblrConsumerSecret->setObjectName(QStringLiteral("textTumblrConsumerSecret"));
    auto *hint = new QLabel(QStringLiteral("Blogger：Google Cloud 控制台中“桌面应用”类型的 OAuth 客户端。"
                                           "Tumblr：在 Tumblr 注册的应用。密钥加密后保存在本机，只有当前用户能读取。"),
        groupClients);
    hint->setWordWrap(true);

    auto *form = new QFormLayout(groupClients);
    form->addRow(QStringLiteral("Blogger 客户端 ID："), textGoogleClientId);
    form->addRow(QStringLiteral("Blogger 客户端密钥："), textGoogleClientSecret);
    form->addRow(QStringLiteral("Tumblr Consumer Key："), textTumblrConsumerKey);
    form->addRow(QStringLiteral("Tumblr Consumer Secret："), textTumblrConsumerSecret);
    form->addRow(hint);
    // The client secrets live in the section of their site type, next to that type's base_url.
    m_secrets.append({ textGoogleClientSecret, WebSubmit_blogger::Key, WebSubmit_blogger::ClientSecretName });
    m_secrets.append({ textTumblrConsumerSecret, WebSubmit_tumblr::Key, WebSubmit_tumblr::ConsumerSecretName });
    return groupClients;
}

QGroupBox *FormSiteConfig::makeAuthorizeGroup()
{
    groupAuthorize = new QGroupBox(QStringLiteral("账号授权"), this);
    comboAuthWebType = new QComboBox(groupAuthorize);
    comboAuthWebType->setObjectName(QStringLiteral("comboAuthWebType"));
    // These two types are the ones offered for authorisation. The key is kept as item data and
    // passed on to the account query and the worker.
    for (const QString &key : { WebSubmit_blogger::Key, WebSubmit_tumblr::Key })
        comboAuthWebType->addItem(GlobalConfig::WebTypes.nameOr(key, key), key);
    comboAuthAccount = new QComboBox(groupAuthorize);
    comboAuthAccount->setObjectName(QStringLiteral("comboAuthAccount"));
    comboAuthAccount->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    button_Authorize = new QPushButton(QStringLiteral("在浏览器中授权…"), groupAuthorize);
    button_Authorize->setObjectName(QStringLiteral("button_Authorize"));
    labelAuthorize = new QLabel(
        QStringLiteral(
            "先在账号页添加账号（Blogger 的登录名填博客 ID 或博客地址，Tumblr 的登录名填博客名称，密码可先随意填写），"
            "再在这里授权：授权会先保存上面的设置，授权得到的凭据保存为该账号的密码。"),
        groupAuthorize);
    labelAuthorize->setWordWrap(true);

    auto *grid = new QGridLayout(groupAuthorize);
    grid->addWidget(new QLabel(QStringLiteral("网站类型："), groupAuthorize), 0, 0);
    grid->addWidget(comboAuthWebType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("账号："), groupAuthorize), 0, 2);
    grid->addWidget(comboAuthAccount, 0, 3);
    grid->addWidget(button_Authorize, 0, 4);
    grid->setColumnStretch(3, 1);
    grid->addWidget(labelAuthorize, 1, 0, 1, 5);

    // As with the proxy box, this waits until the items are in, so the account list is first
    // filled by loadAccounts() and not during construction of the group.
    connect(comboAuthWebType, &QComboBox::currentIndexChanged, this,
        &FormSiteConfig::comboAuthWebType_SelectedIndexChanged);
    connect(button_Authorize, &QPushButton::clicked, this, &FormSiteConfig::button_Authorize_Click);
    return groupAuthorize;
}

void FormSiteConfig::loadSettings()
{
    const SitesIniFile file = SitesIniFile::load();
    const Harbek::WebSubmit::SiteConfig config = Harbek::WebSubmit::SiteConfig::fromText(file.text());
    for (int row = 0; row < tableEndpoints->rowCount(); ++row) {
        const QString key = tableEndpoints->item(row, 0)->data(Qt::UserRole).toString();
        tableEndpoints->item(row, 1)->setText(file.value(key, kBaseUrl));
        tableEndpoints->item(row, kCaFileColumn)->setText(file.value(key, kCaFile));
    }

    const int type = comboProxyType->findData(file.value(kProxy, QStringLiteral("type")).toLower());
    comboProxyType->setCurrentIndex(type < 0 ? 0 : type);
    textProxyHost->setText(file.value(kProxy, QStringLiteral("host")));
    if (const int port = file.value(kProxy, QStringLiteral("port")).toInt(); port > 0)
        spinProxyPort->setValue(port);
    textProxyUser->setText(file.value(kProxy, QStringLiteral("user")));
    textGoogleClientId->setText(file.value(WebSubmit_blogger::Key, WebSubmit_blogger::ClientIdName));
    textTumblrConsumerKey->setText(file.value(WebSubmit_tumblr::Key, WebSubmit_tumblr::ConsumerKeyName));
    // Long ids read from their start.
    for (QLineEdit *edit : { textProxyHost, textProxyUser, textGoogleClientId, textTumblrConsumerKey })
        edit->setCursorPosition(0);

    m_unopenable.clear();
    for (const SecretField &field : std::as_const(m_secrets)) {
        try {
            field.edit->setText(config.secret(field.section, field.name));
            field.edit->setPlaceholderText(QString());
        } catch (const Harbek::WebSubmit::PostError &) {
            // Sealed under another user's key: kept on disk unless the operator types a new one.
            m_unopenable.insert(field.section + QLatin1Char('/') + field.name);
            field.edit->clear();
            field.edit->setPlaceholderText(QStringLiteral("（已保存的值无法解密，请重新填写）"));
        }
    }
    comboProxyType_SelectedIndexChanged(comboProxyType->currentIndex());
}

void FormSiteConfig::loadAccounts()
{
    if (!m_preferredUserId.isEmpty()) {
        // Start with the site type of the account the operator had selected.
        for (int i = 0; i < comboAuthWebType->count(); ++i) {
            try {
                const Harbek::Helper::DataTable users
                    = SqlHelper::getUsers(QString(), comboAuthWebType->itemData(i).toString());
                for (const Harbek::Helper::DataRow &row : users.Rows) {
                    if (row[QStringLiteral("userid")] == m_preferredUserId) {
                        // Blocks the slot while the type is being selected; the call at the end
                        // fills the account list once, whether or not a match was found.
                        const QSignalBlocker block(comboAuthWebType);
                        comboAuthWebType->setCurrentIndex(i);
                    }
                }
            } catch (const std::exception &) {
                break; // reported by the fill below
            }
        }
    }
    comboAuthWebType_SelectedIndexChanged(comboAuthWebType->currentIndex());
}

// Refills the account box and m_accounts for one site type. The two are kept in step, entry i of
// the box being m_accounts[i], and button_Authorize_Click() relies on that to turn the box's index
// into an account.
void FormSiteConfig::comboAuthWebType_SelectedIndexChanged(int index)
{
    // Both are emptied before the early return and before the query, so a failed read leaves no
    // accounts of the previous type behind.
    comboAuthAccount->clear();
    m_accounts.clear();
    if (index < 0)
        return;
    try {
        const Harbek::Helper::DataTable users
            = SqlHelper::getUsers(QString(), comboAuthWebType->itemData(index).toString());
        for (const Harbek::Helper::DataRow &row : users.Rows) {
            const Account account { row[QStringLiteral("userid")], row[QStringLiteral("username")],
                row[QStringLiteral("groupid")] };
            m_accounts.append(account);
            comboAuthAccount->addItem(
                QStringLiteral("%1（编号 %2）").arg(account.username, account.userid), account.userid);
        }
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取账号失败：") + QString::fromUtf8(e.what()));
    }
    // The preferred account wins if this type has it; otherwise the first one is taken. An empty
    // list gives -1, and only then does the placeholder text show.
    const int preferred = comboAuthAccount->findData(m_preferredUserId);
    comboAuthAccount->setCurrentIndex(preferred >= 0 ? preferred : (comboAuthAccount->count() > 0 ? 0 : -1));
    comboAuthAccount->setPlaceholderText(QStringLiteral("（没有这一类型的账号）"));
}

void FormSiteConfig::comboProxyType_SelectedIndexChanged(int index)
{
    // Index 0 is the entry for no proxy and -1 is no selection; both switch the four fields off.
    const bool on = index > 0;
    for (QWidget *w : { static_cast<QWidget *>(textProxyHost), static_cast<QWidget *>(spinProxyPort),
             static_cast<QWidget *>(textProxyUser), static_cast<QWidget *>(textProxyPassword) })
        w->setEnabled(on);
}

bool FormSiteConfig::saveSettings()
{
    SitesIniFile file = SitesIniFile::load();
    for (int row = 0; row < tableEndpoints->rowCount(); ++row) {
        const QString key = tableEndpoints->item(row, 0)->data(Qt::UserRole).toString();
        const QString text = tableEndpoints->item(row, 1)->text().trimmed();
        if (!text.isEmpty()) {
            const QUrl url(text, QUrl::StrictMode);
            try {
                if (!url.isValid() || url.host().isEmpty())
                    throw Harbek::WebSubmit::PostError(
                        QStringLiteral("不是完整的地址（例如 https://blog.example.org）"));
                Harbek::WebSubmit::UrlPolicy::check(url);
            } catch (const Harbek::WebSubmit::PostError &e) {
                tableEndpoints->setCurrentCell(row, 1);
                Dialogs::warning(this,
                    QStringLiteral("“%1”的接口地址无效：%2").arg(tableEndpoints->item(row, 0)->text(), e.message()));
                return false;
            }
        }
        file.setValue(key, kBaseUrl, text);

        const QString caFile = tableEndpoints->item(row, kCaFileColumn)->text().trimmed();
        if (!caFile.isEmpty()) {
            // The same reading the requests make, so a file they could not use is not saved.
            SitesIniFile probe;
            probe.setValue(key, kCaFile, caFile);
            try {
                Harbek::WebSubmit::PrivateCa::trustFor(Harbek::WebSubmit::SiteConfig::fromFile(probe), key, QString());
            } catch (const Harbek::WebSubmit::PostError &e) {
                tableEndpoints->setCurrentCell(row, kCaFileColumn);
                Dialogs::warning(this,
                    QStringLiteral("“%1”的私有 CA 证书无法使用：%2")
                        .arg(tableEndpoints->item(row, 0)->text(), e.message()));
                return false;
            }
        }
        file.setValue(key, kCaFile, caFile);
    }

    const QString proxyType = comboProxyType->currentData().toString();
    if (!proxyType.isEmpty() && textProxyHost->text().trimmed().isEmpty()) {
        textProxyHost->setFocus();
        Dialogs::warning(this, QStringLiteral("使用代理时必须填写代理主机。"));
        return false;
    }
    file.setValue(kProxy, QStringLiteral("type"), proxyType);
    file.setValue(kProxy, QStringLiteral("host"), proxyType.isEmpty() ? QString() : textProxyHost->text());
    file.setValue(
        kProxy, QStringLiteral("port"), proxyType.isEmpty() ? QString() : QString::number(spinProxyPort->value()));
    file.setValue(kProxy, QStringLiteral("user"), proxyType.isEmpty() ? QString() : textProxyUser->text());
    file.setValue(WebSubmit_blogger::Key, WebSubmit_blogger::ClientIdName, textGoogleClientId->text());
    file.setValue(WebSubmit_tumblr::Key, WebSubmit_tumblr::ConsumerKeyName, textTumblrConsumerKey->text());
    for (const SecretField &field : std::as_const(m_secrets)) {
        const bool unused = field.section == kProxy && proxyType.isEmpty();
        const QString text = unused ? QString() : field.edit->text();
        if (text.isEmpty() && !unused && m_unopenable.contains(field.section + QLatin1Char('/') + field.name))
            continue;
        file.setSecret(field.section, field.name, text);
    }

    QString error;
    if (!file.save(&error)) {
        Dialogs::warning(this, QStringLiteral("站点设置没能保存到 sites.ini：") + error);
        return false;
    }
    Harbek::Log::ReLog::Put(QStringLiteral("站点设置已保存"), kLabel);
    loadSettings(); // what the file now holds, secrets as they open
    return true;
}

void FormSiteConfig::button_Save_Click()
{
    // On failure the dialog stays open with the input as typed, so it can be corrected.
    if (saveSettings())
        done(Harbek::ConfigFrm::Yes);
}

void FormSiteConfig::button_CaFile_Click()
{
    const int row = tableEndpoints->currentRow();
    if (row < 0) {
        Dialogs::information(this, QStringLiteral("请先在列表中选中要使用私有 CA 证书的网站类型。"));
        return;
    }
    const QString path = Dialogs::getOpenFileName(this,
        QStringLiteral("选择“%1”的私有 CA 证书").arg(tableEndpoints->item(row, 0)->text()),
        QStringLiteral("PEM 证书 (*.pem *.crt *.cer);;所有文件 (*)"));
    if (!path.isEmpty())
        tableEndpoints->item(row, kCaFileColumn)->setText(QDir::toNativeSeparators(path));
}

// Runs one authorisation from start to finish and returns only when the worker thread has ended.
// The settings it saves on the way stay saved even if the authorisation is cancelled or this
// dialog is closed with its cancel button.
void FormSiteConfig::button_Authorize_Click()
{
    const QString webType = comboAuthWebType->currentData().toString();
    const int index = comboAuthAccount->currentIndex();
    // The index is also checked against m_accounts, since it is used to read from that list below.
    if (webType.isEmpty() || index < 0 || index >= m_accounts.size()) {
        Dialogs::information(
            this, QStringLiteral("请先选择要授权的账号。如果列表是空的，请先在账号页添加这一网站类型的账号。"));
        return;
    }
    // The authorisation reads the client credentials from the file.
    if (!saveSettings())
        return;
    // The index is still right after saveSettings(), because the reload in there does not touch
    // the account box.
    const Account account = m_accounts.at(index);
    const QString serviceName = comboAuthWebType->currentText();

    // Declared before the worker, so it is destroyed after it; the worker and its callbacks hold
    // plain references to this dialog.
    FormAuthorizeWait wait(serviceName, account.username, this);
    // Shared with the worker's lambda, which keeps its own reference for as long as it exists.
    auto result = std::make_shared<AuthorizationResult>();
    // Runs on the authorising thread: the page opens from the UI thread, where the wait
    // dialog also shows its address.
    const Harbek::WebSubmit::DesktopAuthorization::BrowserOpener open = [&wait](const QUrl &url) {
        QMetaObject::invokeMethod(
            &wait,
            [&wait, url] {
                // A queued call can still be delivered by a later event loop while the dialog
                // object exists, even though it is already closed.
                if (!wait.isVisible())
                    return; // cancelled before the page could open
                wait.setUrl(url);
                // A browser that fails to open is only logged and does not end the wait, since the
                // address is already in the wait dialog for copying by hand.
                if (const BrowserOpener &opener = browserOpener())
                    opener(url);
                else if (!QDesktopServices::openUrl(url))
                    Harbek::Log::ReLog::Put(
                        QStringLiteral("无法打开浏览器，请把等待窗口中的地址复制到浏览器中打开"), kLabel);
            },
            Qt::QueuedConnection);
    };
    // The strings are captured by value, so the thread does not share the locals of this function
    // apart from the wait dialog.
    std::jthread worker([result, open, webType, login = account.username, &wait](std::stop_token stop) {
        // Ties the stop token to this thread for the length of the call, so that request_stop()
        // reaches the code inside Authorize(), which then leaves with Cancelled.
        const Harbek::Helper::Cancellation::Scope scope(stop);
        try {
            result->credential = Harbek::WebSubmit::DesktopAuthorization::Authorize(webType, login, open);
        } catch (const Harbek::Helper::Cancelled &) {
            // Each outcome is turned into a field, because an exception that leaves a thread's
            // function ends the program through std::terminate.
            result->cancelled = true;
        } catch (const Harbek::WebSubmit::PostError &e) {
            result->error = e.message();
        } catch (const std::exception &e) {
            result->error = QString::fromUtf8(e.what());
        }
        // Queued, so it runs on the UI thread and only once exec() has its event loop going. A
        // direct call would touch a widget from the wrong thread, and a worker that fails at once
        // could close the dialog before exec() shows it.
        QMetaObject::invokeMethod(
            &wait, [&wait] { wait.done(Harbek::ConfigFrm::Yes); }, Qt::QueuedConnection);
    });
    // True when the worker closed the dialog, whatever the outcome; false when the operator did.
    const bool ended = wait.exec() == Harbek::ConfigFrm::Yes;
    worker.request_stop(); // cancelled in the wait dialog: the wait ends at once
    // The result may be read only after this. The UI thread blocks here until Authorize() has
    // returned, which is why the stop request comes first.
    worker.join();

    // Tested before the cancel flags: if the operator cancels just as the exchange succeeds, ended
    // is false but a credential exists, and it is stored rather than lost.
    if (!result->credential.isEmpty()) {
        storeCredential(account, webType, result->credential);
        return;
    }
    // When the operator closed the wait, an error the worker met afterwards is not shown; the
    // attempt counts as cancelled.
    if (result->cancelled || !ended) {
        Harbek::Log::ReLog::Put(QStringLiteral("已取消授权"), account.username);
        return;
    }
    Harbek::Log::ReLog::Put(QStringLiteral("授权没有完成：") + result->error, account.username);
    Dialogs::warning(
        this, QStringLiteral("%1 账号“%2”的授权没有完成：\n%3").arg(serviceName, account.username, result->error));
}

// Writes the account back with its username, group and site type as they were read, so that only
// the password changes.
void FormSiteConfig::storeCredential(const Account &account, const QString &webType, const QString &credential)
{
    try {
        SqlHelper::updateAccount(account.userid.toLongLong(), account.username, credential, account.groupid, webType);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("授权已完成，但保存账号的密码失败：") + QString::fromUtf8(e.what()));
        // Leaves before m_authorized is set; the credential is not kept anywhere, so the account
        // has to be authorised again.
        return;
    }
    // Set only once the account has been written, and not reset by later failed or cancelled
    // attempts in the same dialog.
    m_authorized = true;
    Harbek::Log::ReLog::Put(QStringLiteral("授权完成，凭据已保存为账号的密码"), account.username);
    Dialogs::information(this, QStringLiteral("账号“%1”授权成功，凭据已保存为它的密码。").arg(account.username));
}
