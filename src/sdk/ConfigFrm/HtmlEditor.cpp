/*
 * Keeps one HTML text in step between a rich-text view and a source view. `m_committed` holds the
 * last agreed HTML, and `m_edited` names the view, if one does, that has moved on from it. The
 * documents' modificationChanged signals drive `m_edited`, with `m_loading` muting them while the
 * code itself fills or resets a view. Conversion happens only when Text() is called or the tab
 * changes, and only from the changed view, so unchanged HTML is never rewritten. The toolbar slots
 * edit the design document, and one slot copies the state at the cursor back to the toolbar.
 */
#include "sdk/ConfigFrm/HtmlEditor.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/FrmAddress.h"
#include "sdk/ConfigFrm/HtmlFragmentWriter.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

namespace {

QAction *addToolAction(QToolBar *bar, const QString &text, const QString &tip, bool checkable)
{
    QAction *action = bar->addAction(text);
    action->setToolTip(tip);
    action->setCheckable(checkable);
    return action;
}

// The sizes and weight the toolkit gives h1-h6 when it reads HTML, so a heading made here
// looks like one that was loaded.
QTextCharFormat headingCharFormat(int level)
{
    QTextCharFormat format;
    // Level 0 states Normal and 0 outright instead of leaving them out: setHeading merges this
    // format, and a merge overwrites only the properties that are present.
    format.setFontWeight(level > 0 ? QFont::Bold : QFont::Normal);
    // A relative step, not a point size: h1 gives 3, h4 gives 0 and h6 gives -2.
    format.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 4 - level : 0);
    return format;
}

} // namespace

HtmlEditor::HtmlEditor(QWidget *parent)
    : QWidget(parent)
{
    designView = new QTextEdit(this);
    designView->setAcceptRichText(true);
    designView->setTabChangesFocus(true);

    toolStrip1 = new QToolBar(this);
    toolStrip1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    action_Bold = addToolAction(toolStrip1, QStringLiteral("B"), QStringLiteral("粗体 (Ctrl+B)"), true);
    action_Bold->setShortcut(QKeySequence::Bold);
    QFont bold = action_Bold->font();
    bold.setBold(true);
    action_Bold->setFont(bold);
    action_Italic = addToolAction(toolStrip1, QStringLiteral("I"), QStringLiteral("斜体 (Ctrl+I)"), true);
    action_Italic->setShortcut(QKeySequence::Italic);
    QFont italic = action_Italic->font();
    italic.setItalic(true);
    action_Italic->setFont(italic);
    action_Underline = addToolAction(toolStrip1, QStringLiteral("U"), QStringLiteral("下划线 (Ctrl+U)"), true);
    action_Underline->setShortcut(QKeySequence::Underline);
    QFont underline = action_Underline->font();
    underline.setUnderline(true);
    action_Underline->setFont(underline);
    toolStrip1->addSeparator();
    comboBox_Heading = new QComboBox(toolStrip1);
    comboBox_Heading->addItem(QStringLiteral("正文"));
    // Entries are added in level order so that the index is the heading level; setHeading and the
    // toolbar update both rely on this.
    for (int level = 1; level <= 6; ++level)
        comboBox_Heading->addItem(QStringLiteral("标题 %1").arg(level));
    comboBox_Heading->setToolTip(QStringLiteral("段落或标题"));
    // The box never takes the focus, so the typing position stays in the design view while a level
    // is picked.
    comboBox_Heading->setFocusPolicy(Qt::NoFocus);
    toolStrip1->addWidget(comboBox_Heading);
    action_BulletList = addToolAction(toolStrip1, QStringLiteral("• 列表"), QStringLiteral("项目符号列表"), false);
    action_NumberList = addToolAction(toolStrip1, QStringLiteral("1. 列表"), QStringLiteral("编号列表"), false);
    toolStrip1->addSeparator();
    action_Link = addToolAction(toolStrip1, QStringLiteral("链接"), QStringLiteral("插入或修改链接"), false);
    action_Image = addToolAction(toolStrip1, QStringLiteral("图片"), QStringLiteral("按地址插入图片"), false);
    toolStrip1->addSeparator();
    action_Undo = addToolAction(toolStrip1, QStringLiteral("撤销"), QStringLiteral("撤销 (Ctrl+Z)"), false);
    action_Redo = addToolAction(toolStrip1, QStringLiteral("重做"), QStringLiteral("重做 (Ctrl+Y)"), false);
    // Both start disabled because undoAvailable and redoAvailable, connected below, report only
    // later changes.
    action_Undo->setEnabled(false);
    action_Redo->setEnabled(false);

    auto *designPage = new QWidget(this);
    auto *designLayout = new QVBoxLayout(designPage);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    designLayout->addWidget(toolStrip1);
    designLayout->addWidget(designView, 1);

    sourceView = new QPlainTextEdit(this);
    sourceView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sourceView->setTabChangesFocus(true);

    tabControl1 = new QTabWidget(this);
    tabControl1->setTabPosition(QTabWidget::South);
    tabControl1->setDocumentMode(true);
    tabControl1->addTab(designPage, QStringLiteral("设计"));
    tabControl1->addTab(sourceView, QStringLiteral("源代码"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabControl1);

    // Connected after the pages were added, so the change of current tab caused by the first
    // addTab does not run the slot on a half-built control.
    connect(tabControl1, &QTabWidget::currentChanged, this, &HtmlEditor::tabControl1_CurrentChanged);
    connect(action_Bold, &QAction::triggered, this, &HtmlEditor::action_Bold_Triggered);
    connect(action_Italic, &QAction::triggered, this, &HtmlEditor::action_Italic_Triggered);
    connect(action_Underline, &QAction::triggered, this, &HtmlEditor::action_Underline_Triggered);
    // `activated` and `triggered` fire on the operator's action, not on setCurrentIndex or
    // setChecked. That lets designView_CurrentCharFormatChanged update the toolbar without
    // applying a format to the text.
    connect(comboBox_Heading, &QComboBox::activated, this, &HtmlEditor::comboBox_Heading_Activated);
    connect(action_BulletList, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDisc); });
    connect(action_NumberList, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDecimal); });
    connect(action_Link, &QAction::triggered, this, &HtmlEditor::action_Link_Triggered);
    connect(action_Image, &QAction::triggered, this, &HtmlEditor::action_Image_Triggered);
    connect(action_Undo, &QAction::triggered, designView, &QTextEdit::undo);
    connect(action_Redo, &QAction::triggered, designView, &QTextEdit::redo);
    connect(designView, &QTextEdit::undoAvailable, action_Undo, &QAction::setEnabled);
    connect(designView, &QTextEdit::redoAvailable, action_Redo, &QAction::setEnabled);
    connect(designView, &QTextEdit::currentCharFormatChanged, this, &HtmlEditor::designView_CurrentCharFormatChanged);
    // Needed besides the format signal: moving between two paragraphs with equal character formats
    // may still change the heading level to show.
    connect(designView, &QTextEdit::cursorPositionChanged, this, &HtmlEditor::designView_CurrentCharFormatChanged);

    // A view counts as changed while its document differs from what it was loaded with;
    // undoing every change makes it unchanged again.
    connect(designView->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
        // Loading and resetting flip the modified flag too; without this guard they would be
        // recorded as edits or would clear `m_edited` at the wrong moment.
        if (m_loading)
            return;
        if (changed)
            m_edited = Edited::Design;
        else if (m_edited == Edited::Design)
            m_edited = Edited::None;
    });
    connect(sourceView->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
        if (m_loading)
            return;
        if (changed)
            m_edited = Edited::Source;
        else if (m_edited == Edited::Source)
            m_edited = Edited::None;
    });
}

// Writes a changed design out afresh at each call and stores nothing, so asking for the text does
// not alter which view counts as changed.
QString HtmlEditor::Text() const
{
    switch (m_edited) {
    case Edited::Design:
        return HtmlFragmentWriter::write(*designView->document());
    case Edited::Source:
        return sourceText();
    case Edited::None:
        break;
    }
    return m_committed;
}

// Replaces the text in both views and drops pending edits in either. `m_edited` can be cleared
// before the loads because they run under `m_loading` and do not touch it.
void HtmlEditor::setText(const QString &html)
{
    m_committed = html;
    m_edited = Edited::None;
    loadDesign(html);
    loadSource(html);
}

void HtmlEditor::showDesign(bool design)
{
    // Changing the index runs tabControl1_CurrentChanged, which carries pending edits across; when
    // the tab is already current, nothing happens.
    tabControl1->setCurrentIndex(design ? 0 : 1);
}

// Fills the design view and makes the result its unmodified state. setHtml also clears the undo
// history, so undo cannot step back past a load.
void HtmlEditor::loadDesign(const QString &html)
{
    m_loading = true;
    designView->setHtml(html);
    designView->document()->setModified(false);
    m_loading = false;
    // The new content may put another format under the cursor, so the toolbar is brought up to
    // date here.
    designView_CurrentCharFormatChanged();
}

void HtmlEditor::loadSource(const QString &html)
{
    m_loading = true;
    sourceView->setPlainText(html);
    sourceView->document()->setModified(false);
    m_loading = false;
}

QString HtmlEditor::sourceText() const
{
    // The raw text keeps no-break spaces that the plain-text form would turn into spaces.
    QString text = sourceView->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Carries edits to the view being opened. After typing in the design view, opening the source tab
// commits the written fragment, loads it there and sets `m_edited` to None. Without pending edits
// neither branch runs, so looking at both tabs leaves the original HTML as it was.
void HtmlEditor::tabControl1_CurrentChanged(int index)
{
    if (index == 1 && m_edited == Edited::Design) {
        m_committed = HtmlFragmentWriter::write(*designView->document());
        m_loading = true;
        // modificationChanged fires only when the flag flips. If the flag stayed set, the next
        // edit in this view would send no signal, `m_edited` would stay None and Text() would miss
        // the edit.
        designView->document()->setModified(false);
        m_loading = false;
        loadSource(m_committed);
        m_edited = Edited::None;
    } else if (index == 0 && m_edited == Edited::Source) {
        m_committed = sourceText();
        m_loading = true;
        sourceView->document()->setModified(false);
        m_loading = false;
        loadDesign(m_committed);
        m_edited = Edited::None;
    }
    toolStrip1->setEnabled(index == 0);
}

void HtmlEditor::action_Bold_Triggered(bool on)
{
    QTextCharFormat format;
    format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    // Merging changes the weight alone and keeps italics, links and the rest. With a selection it
    // restyles that text; without one it sets the format for what is typed next. The italic and
    // underline slots work the same way.
    designView->mergeCurrentCharFormat(format);
}

void HtmlEditor::action_Italic_Triggered(bool on)
{
    QTextCharFormat format;
    format.setFontItalic(on);
    designView->mergeCurrentCharFormat(format);
}

void HtmlEditor::action_Underline_Triggered(bool on)
{
    QTextCharFormat format;
    format.setFontUnderline(on);
    designView->mergeCurrentCharFormat(format);
}

void HtmlEditor::comboBox_Heading_Activated(int level)
{
    setHeading(level);
    designView->setFocus();
}

// Gives each paragraph touched by the selection the heading level, 0 meaning body text. Without a
// selection both ends are the cursor position, so just that paragraph changes.
void HtmlEditor::setHeading(int level)
{
    QTextCursor cursor = designView->textCursor();
    QTextDocument *document = designView->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());

    // Groups the changes of all paragraphs into one undo step, including those made through the
    // separate block cursors.
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const int before = block.blockFormat().headingLevel();
        // Paragraphs already at this level are skipped, which keeps any character formatting set
        // inside them.
        if (before != level) {
            QTextCursor blockCursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.setHeadingLevel(level);
            blockCursor.setBlockFormat(format);
            // Turning body text into a heading, or a heading back into body text, restyles
            // its characters; switching between body text levels leaves them alone.
            if (level > 0 || before > 0) {
                blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                const QTextCharFormat chars = headingCharFormat(level);
                blockCursor.mergeCharFormat(chars);
                // The merge above reaches existing characters only. The block's own character
                // format matters for an empty paragraph, where text typed later takes its style
                // from it.
                blockCursor.mergeBlockCharFormat(chars);
            }
        }
        if (block == last)
            break;
    }
    cursor.endEditBlock();
    // Changing the block format need not move the cursor or alter its character format, so the
    // toolbar is refreshed directly.
    designView_CurrentCharFormatChanged();
}

// The list at the cursor decides among three cases: same style takes the selected paragraphs out,
// another style converts that list, and no list starts a new one. Pressing the number button
// inside a bulleted list therefore renumbers the whole list, not just the selection.
void HtmlEditor::toggleList(QTextListFormat::Style style)
{
    QTextCursor cursor = designView->textCursor();
    QTextList *list = cursor.currentList();
    cursor.beginEditBlock();
    if (list && list->format().style() == style) {
        // The same list again: the chosen paragraphs leave it.
        QTextDocument *document = designView->document();
        const QTextBlock first = document->findBlock(cursor.selectionStart());
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            // Each paragraph is removed from its own list, as the selection may run over several
            // lists.
            if (QTextList *own = block.textList())
                own->remove(block);
            QTextCursor blockCursor(block);
            QTextBlockFormat format = block.blockFormat();
            // Indent 0 returns the paragraph to the left margin instead of the list's depth, and
            // object index -1 ties it to no list.
            format.setIndent(0);
            format.setObjectIndex(-1);
            blockCursor.setBlockFormat(format);
            if (block == last)
                break;
        }
    } else if (list) {
        QTextListFormat format = list->format();
        format.setStyle(style);
        list->setFormat(format);
    } else {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

// Sets, changes or removes a link. An address changes the selection into a link or, without a
// selection, is inserted as text; an empty address removes the link from the selection and does
// nothing without one.
void HtmlEditor::action_Link_Triggered()
{
    QTextCursor cursor = designView->textCursor();
    const QTextCharFormat current = cursor.charFormat();
    FrmAddress prompt(FrmAddress::Kind::Link, current.isAnchor() ? current.anchorHref() : QString(), this);
    if (prompt.exec() != DialogResult::Yes)
        return;
    const QString href = prompt.address->text().trimmed();

    if (href.isEmpty()) {
        if (!cursor.hasSelection())
            return;
        QTextCharFormat plain;
        plain.setAnchor(false);
        // The off values are spelled out because merging cannot remove a property, only overwrite
        // it.
        plain.setAnchorHref(QString());
        plain.setFontUnderline(false);
        plain.setForeground(palette().text());
        cursor.mergeCharFormat(plain);
        return;
    }

    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setFontUnderline(true);
    link.setForeground(palette().link());
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(link);
        return;
    }
    // Nothing selected: the address itself becomes the linked text, and typing goes on
    // outside the link.
    QTextCharFormat after = cursor.charFormat();
    after.setAnchor(false);
    after.setAnchorHref(QString());
    after.setFontUnderline(false);
    // Clearing works here, unlike in the merge above, because `after` is a full copy of the format
    // that replaces the old one.
    after.clearForeground();
    // Starts from the surrounding format, so a link inserted in bold text is bold as well.
    QTextCharFormat inserted = after;
    inserted.merge(link);
    cursor.beginEditBlock();
    cursor.insertText(href, inserted);
    cursor.setCharFormat(after);
    cursor.endEditBlock();
    // textCursor() returned a copy, so the position behind the inserted text has to be handed back
    // to the view.
    designView->setTextCursor(cursor);
    designView->setCurrentCharFormat(after);
}

void HtmlEditor::action_Image_Triggered()
{
    FrmAddress prompt(FrmAddress::Kind::Image, QString(), this);
    if (prompt.exec() != DialogResult::Yes)
        return;
    QTextImageFormat image;
    image.setName(prompt.address->text().trimmed());
    // `altText` exists only for Kind::Image, so it must not be read after a link prompt.
    image.setProperty(QTextFormat::ImageAltText, prompt.altText->text());
    designView->textCursor().insertImage(image);
}

// Mirrors the format at the cursor on the toolbar without changing the document.
void HtmlEditor::designView_CurrentCharFormatChanged()
{
    const QTextCharFormat format = designView->currentCharFormat();
    const int heading = designView->textCursor().blockFormat().headingLevel();
    const bool inHeading = heading >= 1 && heading <= 6;
    // A heading is bold by nature, so inside an h2 the button stays unchecked; likewise the
    // underline of a link does not count as underlining.
    action_Bold->setChecked(!inHeading && format.fontWeight() >= QFont::DemiBold);
    action_Italic->setChecked(format.fontItalic());
    action_Underline->setChecked(format.fontUnderline() && !format.isAnchor());
    comboBox_Heading->setCurrentIndex(inHeading ? heading : 0);
}

} // namespace Harbek::ConfigFrm
