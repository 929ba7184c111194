/*
 * Builds the anchor markup for a link by passing one of two sets of fixed texts to join(), which
 * escapes the address and the visible text separately.
 */
#include "sending/LinkFragment.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"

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

// Equal to keywordTexts() but held apart, so either kind of link can change without the other.
const Texts &earlierPostTexts()
{
    static const Texts texts { QStringLiteral("<a href=\""), QStringLiteral("\">"), QStringLiteral("</a>") };
    return texts;
}

QString join(const Texts &texts, const QString &url, const QString &text)
{
    return texts.open + Harbek::WebSubmit::HtmlRules::escapeAttribute(url) + texts.middle
        + Harbek::WebSubmit::HtmlRules::escapeText(text) + texts.close;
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
