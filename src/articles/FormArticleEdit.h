#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;
namespace Harbek::ConfigFrm {
class HtmlEditor;
}

// The article editor: title, tags and the HTML body of one article. It stores nothing; the
// caller reads `title`, `tags` and `html` after exec() returned Harbek::ConfigFrm::Yes. The
// exit command returns No, the window's close box Cancel.
class FormArticleEdit final : public QDialog
{
    Q_OBJECT
public:
    // A new article: everything empty.
    explicit FormArticleEdit(QWidget *parent = nullptr);
    // A stored article; the body reaches the editor control when the window is first shown.
    FormArticleEdit(const QString &_html, const QString &_title, const QString &_tags, QWidget *parent = nullptr);

    QString html;
    QString title;
    QString tags;

    QToolBar *menuStrip1 = nullptr;
    QAction *保存文章SToolStripMenuItem = nullptr;
    QAction *退出返回CToolStripMenuItem = nullptr;
    QSplitter *splitContainer1 = nullptr;
    QLabel *label1 = nullptr;
    QLineEdit *textBox1 = nullptr; // title
    QLabel *label2 = nullptr;
    QLineEdit *textBox2 = nullptr; // tags
    Harbek::ConfigFrm::HtmlEditor *htmlEditor1 = nullptr;

    // Whether the title, the tags or the body differ from what the editor opened with.
    bool hasChanges() const;

    // Esc and the close box: with changes, asks 保存 / 不保存 / 取消 first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private: // handlers (plain members: moc cannot read non-ASCII names)
    void FormArticleEdit_Shown();
    void 保存文章SToolStripMenuItem_Click();
    void 退出返回CToolStripMenuItem_Click();

private:
    void InitializeComponent();
    // Asks about unsaved changes; true when the window may close unsaved. After 保存 it
    // has closed with Yes already, or stays open when the save was refused.
    bool mayClose();

    bool m_shownOnce = false;
    // The body as the editor control returned it right after loading: unchanged, Text()
    // returns exactly this.
    QString m_loadedHtml;
};
