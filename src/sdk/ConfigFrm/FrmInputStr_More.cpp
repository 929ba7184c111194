/*
 * Builds a prompt around one plain-text box and hands the text back through `resultText`. The
 * constructor keeps the given text twice, as passed in and as the box reports it once loaded. The
 * OK slot compares the box with the second copy to decide whether to return the first or the box's
 * own content. Cancel rejects and leaves `resultText` untouched.
 */
#include "sdk/ConfigFrm/FrmInputStr_More.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/StockButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

FrmInputStr_More::FrmInputStr_More(const QString &title, const QString &label, const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_text(text)
{
    setWindowTitle(title);

    label1 = new QLabel(label, this);
    label1->setWordWrap(true);
    textBox1 = new QPlainTextEdit(this);
    textBox1->setPlainText(text);
    // Read back after loading: "a\r\nb" comes back as "a\nb", so a comparison with m_text would
    // see a change that nobody made.
    m_shownText = textBox1->toPlainText();
    textBox1->setTabChangesFocus(true);
    label1->setBuddy(textBox1);
    button_Ok = StockButtons::ok(QStringLiteral("确定"), this);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Ok);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(textBox1, 1);
    layout->addLayout(buttons);

    connect(button_Ok, &QPushButton::clicked, this, &FrmInputStr_More::button_Ok_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setSizableDialogFrame(this, QSize(480, 320));
    centerOnScreen(this, parent);
    textBox1->setFocus();
}

void FrmInputStr_More::button_Ok_Click()
{
    // The text view turns "\r\n" into one break and a no-break space into a plain one; an
    // untouched text goes back as it came, so accepting it never rewrites it.
    if (!textBox1->document()->isModified() && textBox1->toPlainText() == m_shownText) {
        resultText = m_text;
    } else {
        // Raw text separates paragraphs with U+2029, so without the replacement two typed lines
        // would reach the caller with no '\n' between them.
        resultText = textBox1->document()->toRawText();
        resultText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    done(DialogResult::Yes);
}

} // namespace Harbek::ConfigFrm
