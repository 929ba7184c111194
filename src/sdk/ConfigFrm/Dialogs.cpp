#include "sdk/ConfigFrm/Dialogs.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/FrmImportFolder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QQueue>

namespace Harbek::ConfigFrm {

namespace {

struct State
{
    QString caption = QStringLiteral("Postloom");
    bool nonInteractive = false;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<bool> options;
    QQueue<QString> fileNames;
    QQueue<QString> folders;
    QQueue<QString> texts;
    QList<Dialogs::Shown> shown;
    QString lastFolder; // where the operator last picked a file or folder
};

State &state()
{
    static State s;
    return s;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Where a file or folder dialog opens: where the operator last picked one, else the home
// folder. Never the process's working folder, which for a program started from a build or
// source tree is that tree.
QString startFolder()
{
    const QString &last = state().lastFolder;
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

// Remembers the folder of what the operator picked (nothing for a cancel).
QString picked(const QString &path, bool isFolder)
{
    if (!path.isEmpty())
        state().lastFolder = isFolder ? QDir::cleanPath(path) : QFileInfo(path).absolutePath();
    return path;
}

} // namespace

void Dialogs::information(QWidget *parent, const QString &text)
{
    show(parent, Icon::Information, text, QMessageBox::Ok);
}

void Dialogs::warning(QWidget *parent, const QString &text)
{
    show(parent, Icon::Warning, text, QMessageBox::Ok);
}

void Dialogs::error(QWidget *parent, const QString &text)
{
    show(parent, Icon::Error, text, QMessageBox::Ok);
}

bool Dialogs::question(QWidget *parent, const QString &text)
{
    return show(parent, Icon::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Dialogs::SaveAnswer Dialogs::askSave(QWidget *parent, const QString &text)
{
    switch (show(parent, Icon::Question, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Save:
        return SaveAnswer::Save;
    case QMessageBox::Discard:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

bool Dialogs::informationWithOption(QWidget *parent, const QString &text, const QString &option)
{
    State &s = state();
    s.shown.append({ Icon::Information, s.caption, text, QMessageBox::Ok, option });
    if (!s.answers.isEmpty())
        s.answers.dequeue();
    if (!s.options.isEmpty())
        return s.options.dequeue();
    if (s.nonInteractive)
        return false;
    QMessageBox box(toQt(Icon::Information), s.caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    auto *tick = new QCheckBox(option, &box);
    box.setCheckBox(tick);
    box.exec();
    return tick->isChecked();
}

QMessageBox::StandardButton Dialogs::choose(
    QWidget *parent, const QString &text, const QList<QPair<QMessageBox::StandardButton, QString>> &buttons)
{
    State &s = state();
    QMessageBox::StandardButtons all;
    for (const auto &button : buttons)
        all |= button.first;
    s.shown.append({ Icon::Question, s.caption, text, all, QString() });
    if (!s.answers.isEmpty())
        return s.answers.dequeue();
    const QMessageBox::StandardButton fallback = all.testFlag(QMessageBox::No) ? QMessageBox::No
        : all.testFlag(QMessageBox::Cancel)                                    ? QMessageBox::Cancel
                                                                               : buttons.value(0).first;
    if (s.nonInteractive)
        return fallback;
    QMessageBox box(toQt(Icon::Question), s.caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    for (const auto &[button, label] : buttons)
        box.addButton(button)->setText(label);
    box.setDefaultButton(fallback);
    box.setEscapeButton(box.button(fallback));
    box.exec();
    return box.standardButton(box.clickedButton());
}

void Dialogs::plain(QWidget *parent, const QString &text)
{
    showBox(parent, Icon::None, QString(), text, QMessageBox::Ok);
}

QMessageBox::StandardButton Dialogs::show(
    QWidget *parent, Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    return showBox(parent, icon, state().caption, text, buttons);
}

QMessageBox::StandardButton Dialogs::showBox(
    QWidget *parent, Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons)
{
    State &s = state();
    s.shown.append({ icon, caption, text, buttons, QString() });
    if (!s.answers.isEmpty())
        return s.answers.dequeue();
    if (s.nonInteractive)
        return buttons.testFlag(QMessageBox::No)    ? QMessageBox::No
            : buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                    : QMessageBox::Ok;

    QMessageBox box(toQt(icon), caption, text, buttons, parent);
    // A box may quote a service's error or a file's name: shown as text, never as HTML (a box
    // takes a text that looks like markup for rich text).
    box.setTextFormat(Qt::PlainText);
    if (buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(QMessageBox::No);
    if (buttons.testFlag(QMessageBox::Save)) {
        // The words of the question itself, whatever Qt's translation calls these buttons.
        box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
        box.setDefaultButton(QMessageBox::Save);
    }
    if (buttons.testFlag(QMessageBox::Discard))
        box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存"));
    if (buttons.testFlag(QMessageBox::Cancel)) {
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // let the operator copy an error's detail
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::getOpenFileName(QWidget *parent, const QString &title, const QString &filter)
{
    State &s = state();
    if (!s.fileNames.isEmpty())
        return s.fileNames.dequeue();
    if (s.nonInteractive)
        return {};
    return picked(QFileDialog::getOpenFileName(parent, title, startFolder(), filter), false);
}

QString Dialogs::getExistingDirectory(QWidget *parent, const QString &title)
{
    State &s = state();
    if (!s.folders.isEmpty())
        return s.folders.dequeue();
    if (s.nonInteractive)
        return {};
    return picked(QFileDialog::getExistingDirectory(parent, title, startFolder()), true);
}

QString Dialogs::getExistingDirectoryWithText(
    QWidget *parent, const QString &title, const QString &textLabel, const QString &textHint, QString *text)
{
    State &s = state();
    if (!s.folders.isEmpty()) {
        if (text)
            *text = s.texts.isEmpty() ? QString() : s.texts.dequeue();
        return s.folders.dequeue();
    }
    if (s.nonInteractive)
        return {};
    FrmImportFolder form(title, textLabel, textHint, parent);
    if (form.exec() != DialogResult::Yes)
        return {};
    if (text)
        *text = form.text();
    return picked(form.folder(), true);
}

QString Dialogs::getSaveFileName(QWidget *parent, const QString &title, const QString &filter, const QString &suggested)
{
    State &s = state();
    if (!s.fileNames.isEmpty())
        return s.fileNames.dequeue();
    if (s.nonInteractive)
        return {};
    // A bare file name is suggested in the start folder, not in the working folder.
    const QString where = suggested.isEmpty() || QFileInfo(suggested).isRelative()
        ? QDir(startFolder()).filePath(suggested)
        : suggested;
    return picked(QFileDialog::getSaveFileName(parent, title, where, filter), false);
}

void Dialogs::setCaption(const QString &caption)
{
    state().caption = caption;
}

QString Dialogs::caption()
{
    return state().caption;
}

void Dialogs::setNonInteractive(bool on)
{
    state().nonInteractive = on;
}

void Dialogs::setNextAnswer(QMessageBox::StandardButton answer)
{
    state().answers.enqueue(answer);
}

void Dialogs::setNextOption(bool ticked)
{
    state().options.enqueue(ticked);
}

void Dialogs::setNextFileName(const QString &fileName)
{
    state().fileNames.enqueue(fileName);
}

void Dialogs::setNextFolder(const QString &folder)
{
    state().folders.enqueue(folder);
}

void Dialogs::setNextText(const QString &text)
{
    state().texts.enqueue(text);
}

const QList<Dialogs::Shown> &Dialogs::shown()
{
    return state().shown;
}

void Dialogs::clearShown()
{
    State &s = state();
    s.shown.clear();
    s.answers.clear();
    s.options.clear();
    s.fileNames.clear();
    s.folders.clear();
    s.texts.clear();
}

} // namespace Harbek::ConfigFrm
