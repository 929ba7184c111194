#pragma once

#include <QString>
#include <QTextListFormat>
#include <QWidget>

class QAction;
class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class QToolBar;

namespace Harbek::ConfigFrm {

// The HTML editing control: one document in two views, a design view with a small toolbar
// and a source view with the HTML as monospaced text. It fills the place it is docked in.
//
// What `Text` returns:
// - nothing changed since `setText` (or every change undone): exactly the HTML that was set;
// - after changes in the design view: a clean fragment of the elements the toolbar makes
//   and the text (p, br, h1-h6, strong, em, u, a href, img src alt, ul/ol/li, blockquote),
//   with no document header, style sheet or toolkit properties;
// - after changes in the source view: that source as typed;
// - an empty document: empty text.
// Switching views carries the latest version across: the source view shows the clean
// fragment of a changed design, the design view renders a changed source.
class HtmlEditor final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
public:
    explicit HtmlEditor(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &html);

    // Shows the design view (true) or the source view.
    void showDesign(bool design);

    QTabWidget *tabControl1 = nullptr;
    QToolBar *toolStrip1 = nullptr;
    QTextEdit *designView = nullptr;
    QPlainTextEdit *sourceView = nullptr;

    QAction *action_Bold = nullptr;
    QAction *action_Italic = nullptr;
    QAction *action_Underline = nullptr;
    QComboBox *comboBox_Heading = nullptr; // 0 = body text, 1-6 = heading level
    QAction *action_BulletList = nullptr;
    QAction *action_NumberList = nullptr;
    QAction *action_Link = nullptr;
    QAction *action_Image = nullptr;
    QAction *action_Undo = nullptr;
    QAction *action_Redo = nullptr;

private slots:
    void tabControl1_CurrentChanged(int index);
    void action_Bold_Triggered(bool on);
    void action_Italic_Triggered(bool on);
    void action_Underline_Triggered(bool on);
    void comboBox_Heading_Activated(int level);
    void action_Link_Triggered();
    void action_Image_Triggered();
    void designView_CurrentCharFormatChanged();

private:
    enum class Edited { None, Design, Source };

    void loadDesign(const QString &html);
    void loadSource(const QString &html);
    QString sourceText() const;
    void toggleList(QTextListFormat::Style style);
    void setHeading(int level);

    QString m_committed; // what Text returns while neither view holds a change
    Edited m_edited = Edited::None;
    bool m_loading = false;
};

} // namespace Harbek::ConfigFrm
