#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace Harbek::ConfigFrm {

// The one way the program shows message boxes and file and folder dialogs: a fixed
// caption, the icon and buttons of each kind of message, the text always as plain text, and
// test hooks through which a test answers a dialog before it appears and reads back what it
// said.
class Dialogs final
{
public:
    enum class Icon { Information, Warning, Error, Question, None };

    // Guidance and outcomes: Information icon, OK.
    static void information(QWidget *parent, const QString &text);
    // Missing input or a caught error: Warning icon, OK.
    static void warning(QWidget *parent, const QString &text);
    // A statement that changed nothing, a start-up that cannot go on: Error icon, OK.
    static void error(QWidget *parent, const QString &text);
    // Confirmations: Question icon, Yes and No; true for Yes.
    static bool question(QWidget *parent, const QString &text);
    // Unsaved changes: Question icon, 保存 / 不保存 / 取消, 保存 the default; Esc and any
    // other answer count as 取消, so nothing typed is dropped without a yes.
    enum class SaveAnswer { Save, Discard, Cancel };
    static SaveAnswer askSave(QWidget *parent, const QString &text);
    // Guidance with one option to tick under the text (Information icon, OK); returns whether
    // the operator ticked it. It starts unticked.
    static bool informationWithOption(QWidget *parent, const QString &text, const QString &option);
    // A question whose answers the caller names (Question icon): each standard button with
    // its own text, in order; No (or Cancel) is the default and what Esc gives. Returns the
    // button chosen (the test hooks answer it like any box).
    static QMessageBox::StandardButton choose(
        QWidget *parent, const QString &text, const QList<QPair<QMessageBox::StandardButton, QString>> &buttons);
    // A bare notice: the text alone, no caption and no icon, OK.
    static void plain(QWidget *parent, const QString &text);

    static QMessageBox::StandardButton show(
        QWidget *parent, Icon icon, const QString &text, QMessageBox::StandardButtons buttons);

    // The file-open and folder dialogs; empty text when the operator cancels. Every file and
    // folder dialog opens where the operator last picked one (else the home folder).
    static QString getOpenFileName(QWidget *parent, const QString &title, const QString &filter);
    static QString getExistingDirectory(QWidget *parent, const QString &title);
    // An import's folder with one line of text beside it (FrmImportFolder: the tags of the
    // imported articles): the folder, empty on cancel; `*text` gets the line, trimmed. The
    // test hooks answer it with setNextFolder and setNextText (empty text when none is queued).
    static QString getExistingDirectoryWithText(
        QWidget *parent, const QString &title, const QString &textLabel, const QString &textHint, QString *text);
    // The file-save dialog (answered by setNextFileName in tests); empty text on cancel.
    static QString getSaveFileName(
        QWidget *parent, const QString &title, const QString &filter, const QString &suggested);

    // The caption of every box (the product title).
    static void setCaption(const QString &caption);
    static QString caption();

    // ---- Test hooks --------------------------------------------------------------------
    struct Shown
    {
        Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        QString option; // the option offered to tick, if any
    };
    // Non-interactive mode: no box is ever shown; a box without a queued answer gets its
    // default (No for a question, Cancel for askSave, else OK), a file or folder dialog without one gets empty text.
    static void setNonInteractive(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // Whether the next box with an option has it ticked (unticked when none is queued).
    static void setNextOption(bool ticked);
    static void setNextFileName(const QString &fileName);
    static void setNextFolder(const QString &folder);
    // The line of text of the next getExistingDirectoryWithText.
    static void setNextText(const QString &text);
    static const QList<Shown> &shown();
    static void clearShown(); // also drops unused queued answers

private:
    static QMessageBox::StandardButton showBox(
        QWidget *parent, Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons);
};

} // namespace Harbek::ConfigFrm
