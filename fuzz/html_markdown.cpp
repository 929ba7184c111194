// The HTML-to-Markdown converter (Write.as, DEV, Qiita, Mataroa, Micro.blog), on any body.
// The Markdown comes out as well-formed UTF-16, and no script, style, frame or other active
// element of the body, nor text that merely looks like one, reaches it as markup: a Markdown
// renderer passes raw HTML on, so a "<script" outside code would run on the service's page.
// No link or image target has a scheme that runs (javascript:, vbscript:) or embeds (data:,
// file:), however the body spells it.

#include "FuzzSupport.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"

#include <QByteArray>
#include <QString>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <cstdlib>
#include <vector>

using Harbek::WebSubmit::HtmlToMarkdown;

// The Markdown is read by a real renderer, the reference one with GitHub's extensions
// (tables, strikethrough, autolinks), the way the services' renderers read it, with raw
// HTML and every link target let through as they stand (no sanitising on this side), and
// its HTML is then read as a browser reads it.

namespace {

QByteArray render(const QByteArray &markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_UNSAFE);
    for (const char *name : { "table", "strikethrough", "autolink" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    cmark_node *document = cmark_parser_finish(parser);
    char *html = cmark_render_html(document, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
    QByteArray out(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return out;
}

bool activeElement(const QByteArray &name)
{
    for (const char *active : { "script", "style", "iframe", "frame", "frameset", "object", "embed", "applet", "svg",
             "math", "form", "meta", "link", "base" }) {
        if (name == active)
            return true;
    }
    return false;
}

// A target's scheme as a browser reads it: white space and controls anywhere are dropped,
// case does not count, and no scheme stands before a "/", "?" or "#".
bool activeTarget(const char *value)
{
    QByteArray scheme;
    for (const char *c = value; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (u <= 0x20 || u == 0x7F)
            continue;
        if (u == ':')
            return scheme == "javascript" || scheme == "vbscript" || scheme == "data" || scheme == "file";
        if (u == '/' || u == '?' || u == '#' || scheme.size() > 16)
            return false;
        scheme += char(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    return false;
}

QByteArray elementName(const GumboNode *node)
{
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
        return QByteArray(gumbo_normalized_tagname(node->v.element.tag));
    GumboStringPiece original = node->v.element.original_tag;
    gumbo_tag_from_original_text(&original);
    return QByteArray(original.data, qsizetype(original.length)).toLower();
}

// What the browser would run or load from the rendered page; empty when nothing.
QString firstActive(const GumboNode *root)
{
    std::vector<const GumboNode *> stack { root };
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const QByteArray name = elementName(node);
        if (activeElement(name))
            return QStringLiteral("element <%1>").arg(QString::fromUtf8(name));
        const GumboVector &attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
            const QByteArray attribute = QByteArray(a->name).toLower();
            if (attribute.startsWith("on"))
                return QStringLiteral("handler %1 on <%2>").arg(QString::fromUtf8(attribute), QString::fromUtf8(name));
            if ((attribute == "href" || attribute == "src" || attribute == "action" || attribute == "formaction"
                    || attribute == "xlink:href")
                && activeTarget(a->value))
                return QStringLiteral("%1=\"%2\" on <%3>")
                    .arg(QString::fromUtf8(attribute), QString::fromUtf8(a->value), QString::fromUtf8(name));
        }
        const GumboVector &children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i]));
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 32 * 1024)
        return 0;
    const QString html = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString md = HtmlToMarkdown::convert(html);
    FUZZ_CHECK(md.isValidUtf16());
    const QByteArray page = render(md.toUtf8());
    GumboOutput *parsed = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    const QString active = firstActive(parsed->root);
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    FUZZ_CHECK_WHY(active.isEmpty(),
        active + QStringLiteral(" in ") + FuzzSupport::excerpt(md, 0) + QStringLiteral(" rendered ")
            + FuzzSupport::excerpt(QString::fromUtf8(page), 0));
    return 0;
}
