#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The account editor: login name, password, site type and account group of one account.
// It stores nothing itself. exec() returns Harbek::ConfigFrm::Yes when confirmed; the four
// fields then hold what to store (the site-type key and the group id). Before that they
// name the id labels to choose when the choices load. Closing the window cancels.
class FormUserEdit final : public QDialog
{
    Q_OBJECT
public:
    static const QString &WebTypePlaceholderText();
    static const QString &GroupPlaceholderText();
    // The manage-groups entry of the group choice; it holds ManageGroupsMarker().
    static const QString &ManageGroupsText();
    static const QString &ManageGroupsMarker();

    // A new account: every field empty, the choices loaded when the dialog is shown.
    explicit FormUserEdit(QWidget *parent = nullptr);
    // An existing account: login name, plain password, the site type's id label and the
    // group's id label (or whatever the accounts page shows in the group cell).
    FormUserEdit(const QString &_userName, const QString &_userPass, const QString &_webType, const QString &_groupid,
        QWidget *parent = nullptr);

    QString userName;
    QString userPass;
    QString webType;
    QString groupId;
    // The account's own proxy as a whole URL (password included), empty for none. Before
    // exec() it is what the proxy fields show (setProxy); after Yes, what to store.
    QString proxy;
    // Puts a proxy (a whole URL) into the proxy fields: its URL without the password, and
    // the password in the masked field.
    void setProxy(const QString &url);

    QLabel *label1 = nullptr;
    QLineEdit *textBox1 = nullptr; // login name
    QLabel *label2 = nullptr;
    QLineEdit *textBox2 = nullptr; // password, masked
    QLabel *label3 = nullptr;
    QComboBox *ComboBox_WebType = nullptr;
    QLabel *label4 = nullptr;
    QComboBox *ComboBox_Group = nullptr;
    // What goes into the login name and the password for the chosen site type.
    QLabel *labelHint = nullptr;
    QLabel *labelProxy = nullptr;
    QLabel *labelProxyPass = nullptr;
    QLineEdit *textBoxProxy = nullptr; // the proxy's URL (http://, https://, socks5://, socks5h://)
    QLineEdit *textBoxProxyPass = nullptr; // its password, masked
    QPushButton *button_TestProxy = nullptr; // 测试: the proxy alone, through the site type's address
    QPushButton *button1 = nullptr; // confirm
    QPushButton *button2 = nullptr; // cancel

    // Refills both choices (and GlobalConfig::Group_Users) and chooses the entries named by
    // webType and groupId.
    void loadWebtype();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void FormUserEdit_Shown();
    void ComboBox_Group_SelectedIndexChanged(int index);
    void button1_Click();
    void button2_Click();
    void button_TestProxy_Click();
    // The hints of the login and password fields for the chosen site type.
    void updateHints();

private:
    void InitializeComponent();
    // Refills both choices and chooses the site type labelled `webTypeLabel` and the group
    // labelled `groupLabel`, or, when `groupid` is given, the group of that id.
    void loadChoices(const QString &webTypeLabel, const QString &groupLabel, const QString &groupid = {});
    // The proxy the two proxy fields name, as a whole URL (empty for none); `why` gets the
    // reason when the URL does not parse, and the result is then empty.
    QString proxyFromFields(QString *why) const;

    bool m_shownOnce = false;
    // The group entry chosen before the manage-groups entry, so a visit to the group manager
    // loses no choice.
    QString m_lastGroupLabel;
};
