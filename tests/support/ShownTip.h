#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;

namespace TestSupport {

// What a tooltip shows of its text, read the way the tip's label reads it: a text that Qt
// takes for markup (Qt::mightBeRichText) is laid out as HTML, any other as it stands.
struct ShownTip
{
    QString text; // as the operator reads it (line breaks as \n)
    bool markup = false; // the label took it for HTML
    int images = 0; // pictures the HTML pulled in
    int headings = 0; // blocks laid out as headings
    int coloured = 0; // runs of text given a colour of their own
};
ShownTip shownTip(const QString &tip);

// Shows the tooltip of the cell `index` of `view` (a visible view) the way a pause of the
// mouse over it does, and returns the text of the tip's label on screen; empty text when no
// tip appears.
QString tipOnScreen(QAbstractItemView *view, const QModelIndex &index);

} // namespace TestSupport
