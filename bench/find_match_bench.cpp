// What Find pays to compare the service's copy of a post with the start the ledger kept: a
// list of 200 posts of one title (the worst case: only posts of the wanted title have their
// body read), bodies of about 20 KB that open with code, entities and a link, read as the
// Markdown the five Markdown services list and as the HTML the others list. One post of the
// list is the wanted one, and the bench checks that it, and it alone, is taken.

#include "BenchCheck.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/routines/FindSupport.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::HtmlToMarkdown;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Posts = 200;
constexpr int Wanted = 137;

using BenchCheck::check;

// A body of about 20 KB whose opening names post `n`.
QString body(int n)
{
    QString html = QStringLiteral("<p><code>std::vector&lt;int&gt;</code> 第 %1 篇：Caf&eacute; &amp; "
                                  "<a href=\"https://example.com/p?a=1&amp;b=2\">链接</a>。</p>")
                       .arg(n);
    while (html.size() < 20000)
        html += QStringLiteral("<h2>小节</h2><p>正文段落，<strong>重点</strong>与<em>说明</em>，“引号”。</p>"
                               "<pre><code>&lt;div class=\"x\"&gt;块&lt;/div&gt;</code></pre>"
                               "<p><img src=\"https://img.example/a.png\" alt=\"图\">图后文字。</p>");
    return html;
}

// Microseconds per listed post to look through `bodies` for the query, and the index taken.
double lookThrough(const FindQuery &query, FindSupport::Form form, const QStringList &bodies, int *taken)
{
    *taken = -1;
    int found = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < bodies.size(); ++i) {
        if (FindSupport::matches(query, query.title, form, bodies[i], QString(), QDateTime())) {
            *taken = i;
            ++found;
        }
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (found != 1)
        *taken = -1;
    return us / double(bodies.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList html;
    QStringList markdown;
    for (int i = 0; i < Posts; ++i) {
        html << body(i);
        markdown << HtmlToMarkdown::convert(html.last());
    }

    struct Case
    {
        const char *name;
        const char *siteKey;
        FindSupport::Form form;
        const QStringList *listed;
    } cases[] = {
        { "find_match_markdown_20kb", "devto", FindSupport::Form::Markdown, &markdown },
        { "find_match_html_20kb", "wordpress_com", FindSupport::Form::Html, &html },
    };
    for (const Case &c : cases) {
        FindQuery query;
        query.title = QStringLiteral("同一个标题");
        const Clock::time_point start = Clock::now();
        query.bodyStart = FindSupport::sentStart(QString::fromLatin1(c.siteKey), html[Wanted]);
        const double sentUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        check(query.bodyStart.size() == 80, "the kept start has its 80 letters and digits");
        check(query.bodyStart.startsWith(QStringLiteral("stdvectorint第137篇café")), "the kept start reads as sent");
        int taken = -1;
        const double perPost = lookThrough(query, c.form, *c.listed, &taken);
        check(taken == Wanted, "the wanted post, and it alone, is taken");
        std::printf("BENCH %s_sent_start %.1f us\n", c.name, sentUs);
        std::printf("BENCH %s_per_listed_post %.1f us\n", c.name, perPost);
    }
    return BenchCheck::exitCode();
}
