/*
 * Reads tooltips in two ways: by laying the text out in a QTextDocument and counting what came of
 * it, or by sending a real tooltip event and reading Qt's own label.
 */
#include "support/ShownTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

namespace TestSupport {

ShownTip shownTip(const QString &tip)
{
    ShownTip shown;
    shown.markup = Qt::mightBeRichText(tip);
    if (!shown.markup) {
        shown.text = tip;
        return shown;
    }
    QTextDocument document;
    document.setHtml(tip);
    shown.text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            ++shown.headings;
        // A fragment is a run of characters sharing one format, so a plain sentence with one
        // coloured word in its middle has three fragments and adds one to coloured.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                ++shown.images;
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                ++shown.coloured;
        }
    }
    return shown;
}

QString tipOnScreen(QAbstractItemView *view, const QModelIndex &index)
{
    QToolTip::hideText();
    const QPoint at = view->visualRect(index).center();
    // visualRect is in viewport coordinates, so the event carries that position unchanged and goes
    // to the viewport; only the global position needs mapping.
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QLabel *label = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            label = qobject_cast<QLabel *>(widget);
    }
    const QString text = label ? label->text() : QString();
    QToolTip::hideText();
    return text;
}

} // namespace TestSupport
