// The send plan of a night: 5,000 accounts over five site types, each account each of 200
// articles of about 20 KB (a million posts), with and without the services' known refusals
// (Qiita's tags, Telegraph's size), which are asked once per site type and article. The plan's
// counts are checked, so a fast wrong answer fails.

#include "BenchCheck.h"
#include "sending/SendPlan.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Clock = std::chrono::steady_clock;

namespace {

using BenchCheck::check;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int Accounts = 5000;
constexpr int Articles = 200;
constexpr int Untagged = 10; // articles 0..9: no tags, Qiita refuses them
constexpr int Oversized = 5; // articles 10..14: above Telegraph's 64 KB

QString body(int paragraphs)
{
    QString html;
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>第 %1 段：%2</p>").arg(i).arg(QString(1000, QChar(u'文')));
    return html;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList types { QStringLiteral("qiita"), QStringLiteral("telegraph"), QStringLiteral("devto"),
        QStringLiteral("writeas"), QStringLiteral("ghost") };
    QList<WebUserParam> users;
    for (int i = 0; i < Accounts; ++i)
        users.append(
            { QString::number(i + 1), QStringLiteral("user%1").arg(i), QString(), types.at(i % types.size()) });
    QList<WebDataParam> articles;
    const QString normal = body(6); // about 20 KB of UTF-8
    const QString big = body(24); // about 72 KB of UTF-8, above Telegraph's limit as nodes
    for (int i = 0; i < Articles; ++i)
        articles.append({ QString::number(1000 + i), QStringLiteral("文章 %1").arg(i),
            i >= Untagged && i < Untagged + Oversized ? big : normal,
            i < Untagged ? QString() : QStringLiteral("Qt, C++") });

    constexpr int Rounds = 3;
    double plain = 1e300;
    double asking = 1e300; // a refusal rule that costs nothing: what the plan itself adds
    double withRefusals = 1e300;
    SendPlan last;
    for (int round = 0; round < Rounds; ++round) {
        Clock::time_point start = Clock::now();
        const SendPlan without = SendPlan::make(users, articles, true, 0, 0, {});
        plain = std::min(plain, msSince(start));
        check(without.toSend() == qsizetype(Accounts) * Articles && without.refused == 0, "plan without refusals");
        int asked = 0;
        start = Clock::now();
        const SendPlan cheap
            = SendPlan::make(users, articles, true, 0, 0, {}, [&asked](const QString &, const WebDataParam &) {
                  ++asked;
                  return QString();
              });
        asking = std::min(asking, msSince(start));
        check(asked == int(types.size()) * Articles && cheap.refused == 0, "asked once per site type and article");
        start = Clock::now();
        last = SendPlan::make(users, articles, true, 0, 0, {}, SendPlan::routineRefusals());
        withRefusals = std::min(withRefusals, msSince(start));
    }
    const qsizetype perType = Accounts / types.size();
    check(last.toSend() == qsizetype(Accounts) * Articles, "every post planned");
    check(last.refused == perType * (Untagged + Oversized), "refused posts");
    check(last.refusedPerType.value(QStringLiteral("qiita")) == perType * Untagged, "Qiita's refusals");
    check(last.refusedPerType.value(QStringLiteral("telegraph")) == perType * Oversized, "Telegraph's refusals");
    check(last.refusals.size() == 2, "one refusal per site type and reason");
    for (const SendPlan::Refusal &r : last.refusals)
        check(r.articles.size() == (r.webType == QLatin1String("qiita") ? Untagged : Oversized),
            "each refused article named once");

    std::printf("BENCH plan_1m_posts_ms %.1f ms\n", plain);
    std::printf("BENCH plan_1m_posts_asking_refusals_ms %.1f ms\n", asking);
    std::printf("BENCH plan_1m_posts_with_refusals_ms %.1f ms\n", withRefusals);
    // The rules themselves (a Markdown or Telegraph conversion of a 20 KB body) run once per
    // site type and article: 1,000 times here, not a million.
    std::printf("BENCH plan_refusal_per_type_and_article_us %.1f us\n",
        (withRefusals - asking) * 1000.0 / (double(types.size()) * Articles));
    BenchCheck::ratio("plan_asking_refusals_over_plain", asking / plain, "<=", 1.3);
    return BenchCheck::exitCode();
}
