// What putting a body into Ghost's HTML card costs (WebSubmit_ghost::htmlCard, which reads
// the body for comments, tags and raw text it leaves open): an article-like body of 2 MB,
// and 2 MB made of what the reading has to look at most closely: 200,000 short comments,
// "<" after "<", and scripts escaped twice. The best of five runs each; every result is
// checked (the card's markers, the body's text, what was closed), so a fast wrong answer
// fails.

#include "BenchCheck.h"
#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <limits>

using Harbek::WebSubmit::WebSubmit_ghost;
using Clock = std::chrono::steady_clock;

namespace {

using BenchCheck::check;

const QString Begin = QStringLiteral("<!--kg-card-begin: html-->");
const QString End = QStringLiteral("<!--kg-card-end: html-->");

// `unit` repeated up to `bytes` characters.
QString repeated(const QString &unit, qsizetype bytes)
{
    return unit.repeated(int(bytes / unit.size()));
}

// The best of five runs of htmlCard(body), in milliseconds; `card` receives its result.
double bestOf(const QString &body, QString &card)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        const Clock::time_point start = Clock::now();
        card = WebSubmit_ghost::htmlCard(body);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void measure(const char *name, const QString &body, const QString &expected)
{
    QString card;
    const double ms = bestOf(body, card);
    check(card == Begin + expected + End, name);
    std::printf("BENCH %s %.2f ms\n", name, ms);
}

} // namespace

int main()
{
    constexpr qsizetype Size = 2 * 1024 * 1024;
    const QString article = repeated(
        QStringLiteral("<p>第一段文字，<b>加粗</b>与<a href=\"https://example.com/a?b=1&amp;c=2\">链接</a>。</p>\n"
                       "<!-- more --><p title=\"x > y\">第二段 --&gt; 箭头 &lt;!-- 不是注释</p>\n"),
        Size);
    measure("ghost_card_article_2mb", article, article);

    const QString comments = repeated(QStringLiteral("<!--c-->"), Size);
    measure("ghost_card_comments_2mb", comments + QStringLiteral("<!--"), comments + QStringLiteral("<!---->"));

    const QString lessThans = repeated(QStringLiteral("<"), Size);
    measure("ghost_card_lt_2mb", lessThans, lessThans);

    const QString scripts = repeated(QStringLiteral("<script><!--<script>a</script>b--></script>"), Size);
    measure("ghost_card_scripts_2mb", scripts + QStringLiteral("<script><!--<script>"),
        scripts + QStringLiteral("<script><!--<script></script></script>"));

    return BenchCheck::exitCode();
}
