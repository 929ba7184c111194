#include "sdk/WebSubmit/convert/VisibleText.h"

#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/convert/SafeMarkup.h"

#include <cmark-gfm.h>

#include <QByteArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace Harbek::WebSubmit {

QString VisibleText::ofHtml(const QString &html)
{
    const std::shared_ptr<const HtmlTree> tree = HtmlTree::shared(html);
    return tree->root() ? ofNode(tree->root()) : QString();
}

QString VisibleText::ofNode(const GumboNode *node)
{
    QString text;
    // An explicit stack: a body may nest deeper than a recursion should go.
    std::vector<const GumboNode *> pending { node };
    while (!pending.empty()) {
        const GumboNode *n = pending.back();
        pending.pop_back();
        if (HtmlTree::isText(n)) {
            text += HtmlTree::text(n);
        } else if (HtmlTree::isElement(n) && !SafeMarkup::dropsWhole(HtmlTree::tag(n))) {
            for (unsigned i = HtmlTree::childCount(n); i > 0; --i)
                pending.push_back(HtmlTree::child(n, i - 1));
        }
    }
    return text;
}

VisibleText::Leading VisibleText::leadingOfHtml(const QString &html, int letters)
{
    // A kilobyte holds the letters a comparison needs in most bodies; a start that does not
    // is read again four times as long (at most a third more work than the whole body).
    const bool reusing = HtmlTree::reusing();
    for (qsizetype length = 1024;; length *= 4) {
        const bool whole = reusing || length >= html.size();
        Leading leading;
        leading.tree = whole ? HtmlTree::shared(html) : std::make_shared<const HtmlTree>(html.left(length));
        const GumboNode *root = leading.tree->root();
        if (!root)
            return leading;
        // The last node of a start may go on past it.
        const unsigned complete = HtmlTree::childCount(root) - (whole || HtmlTree::childCount(root) == 0 ? 0 : 1);
        int seen = 0;
        for (unsigned i = 0; i < complete && seen < letters; ++i) {
            const GumboNode *node = HtmlTree::child(root, i);
            const QString text = ofNode(node);
            for (const QChar c : text)
                seen += c.isLetterOrNumber() ? 1 : 0;
            leading.nodes.push_back(node);
            leading.text += text;
        }
        if (whole || seen >= letters)
            return leading;
    }
}

QString VisibleText::ofMarkdown(const QString &markdown)
{
    // The parser's tree is read as its HTML renderer would write it out, without writing and
    // parsing that HTML again: text, code spans and code blocks as they stand (entities and
    // escapes already undone), raw HTML blocks read as HTML, no image's alt text (it is an
    // attribute there). Inline raw HTML is a tag (or a comment) alone: no text of its own.
    const QByteArray bytes = markdown.toUtf8();
    const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(bytes.constData(), size_t(bytes.size()), CMARK_OPT_DEFAULT), &cmark_node_free);
    QString text;
    if (!document)
        return text;
    const std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> it(cmark_iter_new(document.get()), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(it.get());
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
            text += QString::fromUtf8(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_HTML_BLOCK:
            text += ofHtml(QString::fromUtf8(cmark_node_get_literal(node)));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char(' ');
            break;
        case CMARK_NODE_IMAGE:
            cmark_iter_reset(it.get(), node, CMARK_EVENT_EXIT);
            break;
        default:
            break;
        }
    }
    return text;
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
