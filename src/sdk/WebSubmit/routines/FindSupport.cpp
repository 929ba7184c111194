#include "sdk/WebSubmit/routines/FindSupport.h"

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/convert/VisibleText.h"
#include "sdk/WebSubmit/routines/WebSubmit_devto.h"
#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"
#include "sdk/WebSubmit/routines/WebSubmit_mataroa.h"
#include "sdk/WebSubmit/routines/WebSubmit_microblog.h"
#include "sdk/WebSubmit/routines/WebSubmit_qiita.h"
#include "sdk/WebSubmit/routines/WebSubmit_telegraph.h"
#include "sdk/WebSubmit/routines/WebSubmit_writeas.h"

namespace Harbek::WebSubmit {

QString FindSupport::textStart(Form form, const QString &body, int length)
{
    QString text;
    switch (form) {
    case Form::Html:
        // Only the body's first nodes: a listed post may be long, and the start is all that
        // is compared (letters to spare, as a character's compatibility form may hold more).
        text = VisibleText::leadingOfHtml(body, length + 16).text;
        break;
    case Form::Markdown:
        text = VisibleText::ofMarkdown(body);
        break;
    case Form::Text:
        text = body;
        break;
    }
    // Whole code points: a letter beyond the Basic Multilingual Plane is a letter too.
    const QList<uint> points = text.normalized(QString::NormalizationForm_KC).toUcs4();
    QString result;
    for (int count = 0; const uint point : points) {
        if (count >= length)
            break;
        if (!QChar::isLetterOrNumber(point))
            continue;
        const char32_t lower = QChar::toLower(point);
        result.append(QString::fromUcs4(&lower, 1));
        ++count;
    }
    return result;
}

QString FindSupport::sentStart(const QString &siteKey, const QString &html, int length)
{
    // As each routine's Post writes the body; of the Markdown, only as much as the start needs.
    if (siteKey == WebSubmit_writeas::Key || siteKey == WebSubmit_devto::Key || siteKey == WebSubmit_microblog::Key
        || siteKey == WebSubmit_mataroa::Key || siteKey == WebSubmit_qiita::Key)
        return textStart(Form::Markdown, HtmlToMarkdown::convertLeading(html, length + 16), length);
    if (siteKey == WebSubmit_telegraph::Key)
        return textStart(Form::Text, VisibleText::ofTelegraphNodes(HtmlToTelegraph::convert(html)), length);
    if (siteKey == WebSubmit_ghost::Key)
        return textStart(Form::Html, WebSubmit_ghost::htmlCard(html), length);
    return textStart(Form::Html, html, length);
}

bool FindSupport::matches(const FindQuery &query, const QString &title, Form form, const QString &body,
    const QString &url, const QDateTime &published)
{
    if (title.trimmed() != query.title.trimmed())
        return false;
    if (!url.isEmpty() && query.knownUrls.contains(url))
        return false;
    if (published.isValid() && query.since.isValid() && published < query.since.addSecs(-ClockSlackSeconds))
        return false;
    if (query.bodyStart.isEmpty() || body.isEmpty())
        return true;
    // The service may keep a shorter or longer start than we do: compare the common part.
    const QString seen = textStart(form, body, int(query.bodyStart.size()));
    const qsizetype common = std::min(seen.size(), query.bodyStart.size());
    return common > 0 && seen.left(common) == query.bodyStart.left(common);
}

} // namespace Harbek::WebSubmit
