#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;

// Shown while an account's authorisation waits for the operator in the browser. It shows
// the address the browser was sent to, so that it can be copied by hand when no browser
// opened. It closes with Yes once the authorisation has ended, whatever its outcome; its
// cancel button (or the close box) closes it with Cancel, and the caller then stops the wait.
class FormAuthorizeWait final : public QDialog
{
    Q_OBJECT
public:
    FormAuthorizeWait(const QString &serviceName, const QString &loginName, QWidget *parent = nullptr);

    // The consent page's address, once the authorisation knows it.
    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }

    QLabel *label1 = nullptr;
    QLabel *label2 = nullptr;
    QLineEdit *textUrl = nullptr;
    QPushButton *button_Copy = nullptr;
    QPushButton *button_Cancel = nullptr;

private slots:
    void button_Copy_Click();

private:
    QUrl m_url;
};
