/*
 * Loads the synonym table from the data folder into a plain-text box and writes it back on
 * request. The constructor remembers the text both as read and as the box shows it, so the save
 * slot can tell an edited table from an untouched one. The dialog closes with Yes only after a
 * successful write; a failed one leaves it open.
 */
#include "sdk/ConfigFrm/FrmSynonyms.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/SynonymTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

FrmSynonyms::FrmSynonyms(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("同义词表"));

    label1 = new QLabel(QStringLiteral("每行一组可以互相替换的词，词与词之间用逗号分隔。发送时开启“同义词替换”后，"
                                       "文章中的词会换成同组的其他词。"),
        this);
    label1->setWordWrap(true);
    textBox1 = new QPlainTextEdit(this);
    // A line is a group here, so wrapping would make one long group look like several.
    textBox1->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox1->setTabChangesFocus(true);
    label1->setBuddy(textBox1);
    button_Save = StockButtons::ok(QStringLiteral("保存"), this);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Save);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(textBox1, 1);
    layout->addLayout(buttons);

    m_text = Helper::SynonymTable::readOrCreate(GlobalConfig::DataFolder());
    textBox1->setPlainText(m_text);
    // Taken after loading, since the box may hold other line ends than the file; button_Save_Click
    // compares against this form.
    m_shownText = textBox1->toPlainText();

    connect(button_Save, &QPushButton::clicked, this, &FrmSynonyms::button_Save_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setSizableDialogFrame(this, QSize(560, 460));
    centerOnScreen(this, parent);
}

void FrmSynonyms::button_Save_Click()
{
    // An untouched table is saved as it came (the text view would normalise its line ends).
    QString text = m_text;
    if (textBox1->document()->isModified() || textBox1->toPlainText() != m_shownText) {
        text = textBox1->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    QString error;
    // On failure the dialog stays open with the text still in the box, so the operator can try
    // again without retyping.
    if (!Helper::SynonymTable::save(GlobalConfig::DataFolder(), text, &error)) {
        Dialogs::warning(this, QStringLiteral("同义词表没能保存：\n") + error);
        return;
    }
    // The number reported comes from parsing the text just saved, not from counting its lines.
    Dialogs::information(
        this, QStringLiteral("同义词表已保存，共 %1 组。").arg(Helper::SynonymTable::parse(text).size()));
    done(DialogResult::Yes);
}

} // namespace Harbek::ConfigFrm
