// The HTML-to-Telegraph converter, on any body. What it gives is what createPage takes:
// an array of paragraphs and other nodes, each a string or {"tag", "attrs", "children"},
// with only Telegraph's tags, only href and src, no empty element, no loose text at the top,
// no link or media target with a scheme that runs or embeds, and no nesting past the limit.

#include "FuzzSupport.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using Harbek::WebSubmit::HtmlToTelegraph;

namespace {

const QSet<QString> &allowedTags()
{
    static const QSet<QString> tags = { QStringLiteral("a"), QStringLiteral("aside"), QStringLiteral("b"),
        QStringLiteral("blockquote"), QStringLiteral("br"), QStringLiteral("code"), QStringLiteral("em"),
        QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("hr"), QStringLiteral("i"), QStringLiteral("iframe"), QStringLiteral("img"),
        QStringLiteral("li"), QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("s"),
        QStringLiteral("strong"), QStringLiteral("u"), QStringLiteral("ul"), QStringLiteral("video") };
    return tags;
}

// Elements that stand for themselves without children.
bool mayBeEmpty(const QString &tag)
{
    return tag == QLatin1String("br") || tag == QLatin1String("hr") || tag == QLatin1String("img")
        || tag == QLatin1String("iframe") || tag == QLatin1String("video");
}

void checkNode(const QJsonValue &node, int depth)
{
    if (node.isString())
        return;
    FUZZ_CHECK(node.isObject());
    const QJsonObject element = node.toObject();
    const QString tag = element.value(QLatin1String("tag")).toString();
    FUZZ_CHECK_WHY(allowedTags().contains(tag), tag);
    for (auto it = element.constBegin(); it != element.constEnd(); ++it) {
        FUZZ_CHECK_WHY(it.key() == QLatin1String("tag") || it.key() == QLatin1String("attrs")
                || it.key() == QLatin1String("children"),
            it.key());
    }
    const QJsonObject attrs = element.value(QLatin1String("attrs")).toObject();
    for (auto it = attrs.constBegin(); it != attrs.constEnd(); ++it) {
        FUZZ_CHECK_WHY(it.key() == QLatin1String("href") || it.key() == QLatin1String("src"), it.key());
        FUZZ_CHECK(it.value().isString());
        // Read as a browser reads it: white space and control characters do not count.
        // The scheme stands before a colon; no colon first, no scheme.
        QString scheme;
        bool colon = false;
        for (const QChar c : it.value().toString()) {
            if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                continue;
            colon = c == QLatin1Char(':');
            if (colon || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
                break;
            scheme += c.toLower();
        }
        if (!colon)
            scheme.clear();
        FUZZ_CHECK_WHY(scheme != QLatin1String("javascript") && scheme != QLatin1String("vbscript")
                && scheme != QLatin1String("data") && scheme != QLatin1String("file"),
            it.value().toString());
    }
    const QJsonValue children = element.value(QLatin1String("children"));
    FUZZ_CHECK(children.isUndefined() || children.isArray());
    const QJsonArray list = children.toArray();
    FUZZ_CHECK_WHY(!list.isEmpty() || mayBeEmpty(tag), tag);
    // The walk reads anything nested deeper than its limit as text.
    FUZZ_CHECK_WHY(depth <= 2 * 200 + 2, QString::number(depth));
    for (const QJsonValue &child : list)
        checkNode(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 32 * 1024)
        return 0;
    const QJsonArray nodes = HtmlToTelegraph::convert(QString::fromUtf8(FuzzSupport::bytes(data, size)));
    for (const QJsonValue &node : nodes) {
        FUZZ_CHECK_WHY(
            node.isObject(), QString::fromUtf8(QJsonDocument(nodes).toJson(QJsonDocument::Compact).left(300)));
        checkNode(node, 0);
    }
    return 0;
}
