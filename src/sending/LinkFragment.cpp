#include "sending/LinkFragment.h"

namespace {

struct Texts
{
    QString open;
    QString middle;
    QString close;
};

const Texts &keywordTexts()
{
    static const Texts texts { QStringLiteral("<a href=\""), QStringLiteral("\">"), QStringLiteral("</a>") };
    return texts;
}

const Texts &earlierPostTexts()
{
    static const Texts texts { QStringLiteral("<a href=\""), QStringLiteral("\">"), QStringLiteral("</a>") };
    return texts;
}

QString join(const Texts &texts, const QString &url, const QString &text)
{
    return texts.open + LinkFragment::escapeAttribute(url) + texts.middle + LinkFragment::escapeText(text)
        + texts.close;
}

} // namespace

QString LinkFragment::keyword(const QString &url, const QString &word)
{
    return join(keywordTexts(), url, word);
}

QString LinkFragment::earlierPost(const QString &url, const QString &title)
{
    return join(earlierPostTexts(), url, title);
}

QString LinkFragment::escapeAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

QString LinkFragment::escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}
