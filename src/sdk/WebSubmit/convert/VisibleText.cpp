#include "sdk/WebSubmit/convert/VisibleText.h"

#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/convert/SafeMarkup.h"

#include <cmark-gfm.h>

#include <QByteArray>
#include <QJsonObject>

#include <cstdlib>
#include <memory>
#include <vector>

namespace Harbek::WebSubmit {

QString VisibleText::ofHtml(const QString &html)
{
    const HtmlTree tree(html);
    QString text;
    if (!tree.root())
        return text;
    // An explicit stack: a body may nest deeper than a recursion should go.
    std::vector<const GumboNode *> pending { tree.root() };
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        if (HtmlTree::isText(node)) {
            text += HtmlTree::text(node);
        } else if (HtmlTree::isElement(node) && !SafeMarkup::dropsWhole(HtmlTree::tag(node))) {
            for (unsigned i = HtmlTree::childCount(node); i > 0; --i)
                pending.push_back(HtmlTree::child(node, i - 1));
        }
    }
    return text;
}

QString VisibleText::ofMarkdown(const QString &markdown)
{
    // The HTML is only read for its text here, never shown: raw HTML is let through so that
    // what a service passes on as HTML (tables, figures) counts as the text it is.
    const QByteArray bytes = markdown.toUtf8();
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(bytes.constData(), size_t(bytes.size()), CMARK_OPT_UNSAFE), &std::free);
    return html ? ofHtml(QString::fromUtf8(html.get())) : QString();
}

QString VisibleText::ofTelegraphNodes(const QJsonArray &nodes)
{
    QString text;
    std::vector<QJsonArray> pending { nodes };
    std::vector<qsizetype> next { 0 };
    while (!pending.empty()) {
        if (next.back() >= pending.back().size()) {
            pending.pop_back();
            next.pop_back();
            continue;
        }
        const QJsonValue node = pending.back().at(next.back()++);
        if (node.isString()) {
            text += node.toString();
        } else if (node.isObject()) {
            pending.push_back(node.toObject().value(QLatin1String("children")).toArray());
            next.push_back(0);
        }
    }
    return text;
}

} // namespace Harbek::WebSubmit
