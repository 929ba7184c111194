#include "sdk/WebSubmit/convert/MarkdownText.h"

#include <QRegularExpression>

namespace Harbek::WebSubmit {

QString MarkdownText::visible(const QString &markdown)
{
    // A link's or an image's destination: no spaces or parentheses (HtmlToMarkdown encodes
    // them), then an optional "title" with its quotes escaped.
    static const QString target = QStringLiteral("\\]\\([^\\s()]*(?:\\s+\"(?:[^\"\\\\]|\\\\.)*\")?\\)");
    static const QRegularExpression image(QStringLiteral("!\\[(?:[^\\]\\\\]|\\\\.)*") + target);
    static const QRegularExpression linkTarget(target);
    static const QRegularExpression fence(
        QStringLiteral("^[ \\t]{0,3}(?:`{3,}|~{3,}).*$"), QRegularExpression::MultilineOption);
    static const QRegularExpression orderedItem(
        QStringLiteral("^([ \\t]*(?:>[ \\t]*)*)\\d{1,9}[.)](?=[ \\t]|$)"), QRegularExpression::MultilineOption);

    QString text = markdown;
    text.replace(fence, QString());
    text.replace(image, QStringLiteral(" "));
    text.replace(linkTarget, QStringLiteral(" "));
    text.replace(orderedItem, QStringLiteral("\\1"));
    return text;
}

} // namespace Harbek::WebSubmit
