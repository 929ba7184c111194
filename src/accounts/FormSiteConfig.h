#pragma once

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The site settings (站点设置), kept in `sites.ini` in the data folder: per site type the
// endpoint that replaces the service's own (empty: the service's) and the PEM file of a
// private certificate authority its requests trust besides the system's, the one proxy every
// routine uses, and the program's OAuth client credentials for Blogger and Tumblr (the
// secrets sealed with the per-user key). Keys and sections of the file that the dialog does
// not show stay as they are.
//
// Its authorise command gives one Blogger or Tumblr account its credential: it saves the
// settings, runs the desktop authorisation on a worker thread while a wait dialog shows
// (FormAuthorizeWait; cancelling it stops the wait at once), and stores what the
// authorisation returns as the account's password through the update-account statement.
class FormSiteConfig final : public QDialog
{
    Q_OBJECT
public:
    using BrowserOpener = std::function<void(const QUrl &)>;
    // Opens the consent page; called on the UI thread. Empty (the default): the system
    // browser through QDesktopServices. Tests put their own browser here.
    static void setBrowserOpener(BrowserOpener opener);

    // `preferredUserId`: the account to offer first for authorisation (the accounts page's
    // selection), when it is a Blogger or Tumblr account.
    explicit FormSiteConfig(QWidget *parent = nullptr, const QString &preferredUserId = QString());

    // Whether an authorisation stored a new password while the dialog was open.
    bool authorizedAny() const { return m_authorized; }

    // Columns: the site type (its key carried as Qt::UserRole), the endpoint (editable), the
    // private CA's certificate file, `ca_file` (editable; button_CaFile picks it).
    QTableWidget *tableEndpoints = nullptr;
    QPushButton *button_CaFile = nullptr;
    QGroupBox *groupProxy = nullptr;
    QComboBox *comboProxyType = nullptr; // none, http, https, socks5
    QLineEdit *textProxyHost = nullptr;
    QSpinBox *spinProxyPort = nullptr;
    QLineEdit *textProxyUser = nullptr;
    QLineEdit *textProxyPassword = nullptr;
    QGroupBox *groupClients = nullptr;
    QLineEdit *textGoogleClientId = nullptr;
    QLineEdit *textGoogleClientSecret = nullptr;
    QLineEdit *textTumblrConsumerKey = nullptr;
    QLineEdit *textTumblrConsumerSecret = nullptr;
    QGroupBox *groupAuthorize = nullptr;
    QComboBox *comboAuthWebType = nullptr; // the site types that authorise in a browser; key as data
    QComboBox *comboAuthAccount = nullptr; // userid as data
    QPushButton *button_Authorize = nullptr;
    QLabel *labelAuthorize = nullptr;
    QPushButton *button_Save = nullptr;
    QPushButton *button_Cancel = nullptr;

    // Checks and writes the settings; false (after telling the operator why) when an
    // entry is wrong or the file cannot be written.
    bool saveSettings();

private slots:
    void button_Save_Click();
    void button_CaFile_Click();
    void button_Authorize_Click();
    void comboAuthWebType_SelectedIndexChanged(int index);
    void comboProxyType_SelectedIndexChanged(int index);

private:
    struct Account
    {
        QString userid;
        QString username;
        QString groupid;
    };
    struct SecretField
    {
        QLineEdit *edit;
        QString section;
        QString name;
    };

    void InitializeComponent();
    QGroupBox *makeProxyGroup();
    QGroupBox *makeClientGroup();
    QGroupBox *makeAuthorizeGroup();
    void loadSettings();
    void loadAccounts();
    void storeCredential(const Account &account, const QString &webType, const QString &credential);

    QList<SecretField> m_secrets;
    QSet<QString> m_unopenable; // "section/name" of sealed secrets this user cannot open
    QList<Account> m_accounts; // as comboAuthAccount lists them
    QString m_preferredUserId;
    bool m_authorized = false;
};
