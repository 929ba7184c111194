// Rewriting one post with every option on (synonyms from a 5,000-group table, paragraph
// shuffle, 3 keyword links, 3 links to earlier posts, head and tail) for bodies of 1, 10 and
// 100 KB; and how long ThreadRun::Stop takes to end a job that sits in a 60-second wait.
// Each result is checked, so a fast wrong answer fails.

#include "BenchCheck.h"
#include "BenchService.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sdk/Helper/SynonymTable.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::Helper::SynonymTable;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Clock = std::chrono::steady_clock;

namespace {

using BenchCheck::check;

// Reads the steady clock, so a change of the system time during a run can't distort a result.
// Fractions of a millisecond are kept, which the 1 KB figure needs.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The built-in table topped up to `groups` with generated groups of Han and Latin words.
QString synonymTable(int groups)
{
    QString text = SynonymTable::defaultText();
    // Counting starts from the groups already in the built-in text, so with `groups` at or below
    // that number the text comes back unchanged.
    int have = int(SynonymTable::parse(text).size());
    // The fixed seed gives the same words on every call, so the table main times and the one
    // stopDuringRewriteMs writes to its file are the same.
    std::mt19937 random(2024);
    // Every value in this range fits one UTF-16 unit, so the cast to a single QChar below loses
    // nothing.
    std::uniform_int_distribution<int> han(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> length(2, 3);
    for (int g = 0; have < groups; ++g, ++have) {
        QStringList words;
        for (int w = 0; w < 3; ++w) {
            QString word;
            // One group in four is Latin: g = 3 gives term3x0, term3x1 and term3x2. The other
            // groups hold words of two or three Han characters.
            if (g % 4 == 3) {
                word = QStringLiteral("term%1x%2").arg(g).arg(w);
            } else {
                for (int c = length(random); c > 0; --c)
                    word += QChar(char16_t(han(random)));
            }
            words << word;
        }
        text += words.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

// Holds 美丽, the word rewriteMs expects to see replaced elsewhere, so a replacement that reached
// into code would alter this block and lower its count in the output.
const QString CodeBlock = QStringLiteral("<pre><code>if (a &lt; b) { return happy; } // 美丽</code></pre>");

// An article of at least `bytes` UTF-8 bytes: headings, paragraphs of Chinese and English
// with inline markup and links, lists, quotes, code and figures.
QString article(int bytes)
{
    const QStringList blocks = {
        QStringLiteral("<h2>重要的第%1部分</h2>"),
        QStringLiteral(
            "<p>今天的天气非常美丽，我们迅速地完成了<b>重要</b>的工作。这个方法简单而且有效，大家都觉得很满意！"
            "The quick results were <em>important</em> and the team was happy. It is a simple method, and "
            "the outcome was excellent! 参考<a href=\"https://example.com/ref%1\">这篇文章</a>了解详细情况。</p>"),
        QStringLiteral("<p class=\"note\">经过认真的研究，我们发现这个问题其实并不困难。我们需要耐心，也需要勇气。"
                       "However, the difficult part was to choose the right tool; therefore we tried again.</p>"),
        QStringLiteral("<ul><li>优点：快速、稳定</li><li>缺点：昂贵</li><li>Beautiful and useful.</li></ul>"),
        QStringLiteral("<blockquote>成功不是终点，失败也不是末日。Courage is what counts.</blockquote>"),
        CodeBlock,
        QStringLiteral(
            "<figure><img src=\"/img/%1.png\" alt=\"美丽的风景\"><figcaption>图%1：美丽的风景</figcaption></figure>"),
    };
    QString text;
    qsizetype size = 0;
    // Whole blocks are added until the size is reached, so the text runs over by less than one
    // block and its markup is never cut. The size is taken in UTF-8 because a Han character is one
    // QChar but three bytes.
    for (qsizetype i = 0; size < bytes; ++i) {
        QString block = blocks[i % blocks.size()];
        // Only blocks with a placeholder go through arg, which warns when it finds none. With
        // seven blocks the number rises once per cycle: i = 0 to 6 gives part 1, i = 7 starts part
        // 2.
        if (block.contains(QLatin1String("%1")))
            block = block.arg(i / blocks.size() + 1);
        text += block + QLatin1Char('\n');
        size += block.toUtf8().size() + 1;
    }
    return text;
}

DataTable keywordTable()
{
    // None of these words occurs in the text of article(), so the keyword links that rewriteMs
    // counts can't depend on a match being there.
    DataTable table(
        { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") });
    for (int i = 1; i <= 20; ++i)
        table.addRow({ QString::number(i), QStringLiteral("关键词%1").arg(i),
            QStringLiteral("https://kw.example/%1").arg(i), QString() });
    return table;
}

DataTable urlTable()
{
    DataTable table({ QStringLiteral("urlid"), QStringLiteral("title"), QStringLiteral("url"),
        QStringLiteral("webtype"), QStringLiteral("retime") });
    for (int i = 1; i <= 200; ++i)
        table.addRow({ QString::number(i), QStringLiteral("以前的文章 %1").arg(i),
            QStringLiteral("https://blog.example/post/%1").arg(i), QStringLiteral("wordpress_com"), QString() });
    return table;
}

// The median time of one post's rewriting, in ms, checking every result.
double rewriteMs(const QString &body, int runs, ContentHelper &content, const DataTable &words, const DataTable &urls)
{
    const QString head = GlobalConfig::config.blogHeadStr();
    const QString tail = GlobalConfig::config.blogEndStr();
    // These counts come from the untouched body, so the checks below work for any size. The body
    // must contain 美丽 at least once, or the last check can't pass. The pattern `<p` also matches
    // `<pre`, which does no harm because both sides are counted the same way.
    const qsizetype linksBefore = body.count(QStringLiteral("<a href"));
    const qsizetype paragraphs = body.count(QStringLiteral("<p"));
    const qsizetype beautiful = body.count(QStringLiteral("美丽"));
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int run = 0; run < runs; ++run) {
        // Rewrite changes the post in place, so each run starts again from `body`. The post is
        // built before the clock starts.
        WebDataParam data { QStringLiteral("1"), QStringLiteral("标题"), body, QString() };
        const auto start = Clock::now();
        ThreadRun::Rewrite(data, words, urls, content);
        times.push_back(msSince(start));
        const QString &out = data.DataContent;
        // Only the first and the last run are checked, outside the timed part, because each check
        // scans the whole text.
        if (run == 0 || run == runs - 1) {
            check(out.startsWith(head) && out.endsWith(tail), "head and tail enclose the post");
            // Three keyword links and three links to earlier posts make six. This holds only while
            // head and tail contain no link of their own.
            check(out.count(QStringLiteral("<a href")) == linksBefore + 6, "six links inserted");
            check(out.count(QStringLiteral("<p"))
                    == paragraphs + head.count(QStringLiteral("<p")) + tail.count(QStringLiteral("<p")),
                "paragraphs kept");
            check(out.count(CodeBlock) == body.count(CodeBlock), "code kept byte for byte");
            // Fewer, not none: the occurrences inside CodeBlock have to survive.
            check(out.count(QStringLiteral("美丽")) < beautiful, "synonyms replaced");
        }
    }
    std::sort(times.begin(), times.end());
    // For an even number of runs this is the upper of the two middle values: 8 runs give index 4,
    // the fifth fastest. `runs` must be at least 1, or there is no element to read.
    return times[times.size() / 2];
}

double stopDuringWaitMs()
{
    QTemporaryDir folder;
    GlobalConfig::setDataFolder(folder.path());
    Schema::ensure(GlobalConfig::dbConn);
    GlobalConfig::config.assignFrom(configParam());
    GlobalConfig::config.setA2(60);

    std::mutex mutex;
    std::condition_variable waiting;
    bool inWait = false;
    bool ended = false;
    const auto connection = QObject::connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded,
        [&](const QDateTime &, const QString &label, const QString &) {
            std::lock_guard lock(mutex);
            inWait = inWait || label == SendLabel::RotatingWait;
            ended = ended || label == SendLabel::JobEnd;
            waiting.notify_all();
        });
    const auto routine
        = BenchService::install(QStringLiteral("bench_site"), [](const WebUserParam &, const WebDataParam &) {
              return Harbek::WebSubmit::SendOutcome::sent(QStringLiteral("https://bench.example/1"));
          });

    const WebUserParam user { QStringLiteral("1"), QStringLiteral("bench"), QStringLiteral("pw"),
        QStringLiteral("bench_site") };
    const WebDataParam data { QStringLiteral("1"), QStringLiteral("标题"), QStringLiteral("<p>正文。</p>"), QString() };
    SendJobController jobs; // the owner's, as the window installs its own
    ThreadRun::setController(&jobs);
    ThreadRun::Send({ user }, { data, data }, 1);
    {
        std::unique_lock lock(mutex);
        check(waiting.wait_for(lock, std::chrono::seconds(20), [&] { return inWait; }), "the job reached its wait");
    }
    const auto start = Clock::now();
    ThreadRun::Stop();
    const double ms = msSince(start);
    check(jobs.jobsStarted() == 1 && !jobs.isRunning(), "the job's thread has ended");
    {
        std::lock_guard lock(mutex);
        check(!ended, "a stopped job writes no end line");
    }
    ThreadRun::setController(nullptr);
    QObject::disconnect(connection);
    return ms;
}

// A body of lists nested inside each other, about `bytes` long: a hostile or broken body.
QString nestedLists(qsizetype bytes)
{
    const QString open = QStringLiteral("<ul><li>项");
    const QString close = QStringLiteral("</li></ul>");
    // Rounds down to whole levels. One level takes 11 + 10 = 21 bytes, so 100 KB gives 4,876
    // levels and 1 MB gives 49,932.
    const qsizetype levels = bytes / (open.toUtf8().size() + close.size());
    // The marker text sits at the innermost level, so finding it in the output shows that the
    // nesting was followed to the bottom.
    return QStringLiteral("<p>引言。</p>") + open.repeated(levels) + QStringLiteral("最深处") + close.repeated(levels);
}

// One full rewrite of the nested body, then both conversions of the result; the best of
// `rounds`.
double nestedMs(const QString &body, ContentHelper &content, const DataTable &words, const DataTable &urls, int rounds)
{
    // Larger than any real time, so the first round replaces it. `rounds` must be at least 1, or
    // this value is returned.
    double best = 1e12;
    for (int round = 0; round < rounds; ++round) {
        WebDataParam data { QStringLiteral("1"), QStringLiteral("标题"), body, QString() };
        const auto start = Clock::now();
        ThreadRun::Rewrite(data, words, urls, content);
        const QString md = Harbek::WebSubmit::HtmlToMarkdown::convert(data.DataContent);
        const QJsonArray nodes = Harbek::WebSubmit::HtmlToTelegraph::convert(data.DataContent);
        best = std::min(best, msSince(start));
        check(data.DataContent.contains(QStringLiteral("最深处")), "nested: the body kept");
        check(data.DataContent.startsWith(GlobalConfig::config.blogHeadStr()), "nested: head added");
        check(md.contains(QStringLiteral("最深处")), "nested: Markdown holds the text");
        check(!nodes.isEmpty(), "nested: Telegraph nodes");
    }
    return best;
}

// How long ThreadRun::Stop takes while the job rewrites a 1 MB article (every step on).
double stopDuringRewriteMs()
{
    QTemporaryDir folder;
    GlobalConfig::setDataFolder(folder.path());
    Schema::ensure(GlobalConfig::dbConn);
    {
        QFile synonyms(folder.filePath(QStringLiteral("synonyms.txt")));
        check(synonyms.open(QIODevice::WriteOnly), "synonym file written");
        synonyms.write(synonymTable(5000).toUtf8());
    }
    std::atomic_bool called = false;
    const auto routine
        = BenchService::install(QStringLiteral("bench_site"), [&called](const WebUserParam &, const WebDataParam &) {
              called = true;
              return Harbek::WebSubmit::SendOutcome::sent(QStringLiteral("https://bench.example/1"));
          });
    const WebUserParam user { QStringLiteral("1"), QStringLiteral("bench"), QStringLiteral("pw"),
        QStringLiteral("bench_site") };
    const WebDataParam data { QStringLiteral("1"), QStringLiteral("标题"), article(1024 * 1024), QString() };
    SendJobController jobs; // the owner's, as the window installs its own
    ThreadRun::setController(&jobs);
    ThreadRun::Send({ user }, { data }, 1);
    // Into the rewriting (the synonym table loads, then the steps run), then the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = Clock::now();
    ThreadRun::Stop();
    const double ms = msSince(start);
    check(jobs.jobsStarted() == 1 && !jobs.isRunning(), "the job's thread has ended");
    check(!called, "stopped during the rewriting, before the routine was called");
    ThreadRun::setController(nullptr);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const auto loadStart = Clock::now();
    auto table = std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(synonymTable(5000)));
    const double loadMs = msSince(loadStart);
    check(table->groupCount() >= 5000, "5,000 synonym groups");

    configParam &config = GlobalConfig::config;
    config.setB1(true);
    config.setB2(true);
    config.setB3(true);
    config.setB3_1(3);
    config.setB4(true);
    config.setB4_1(3);
    config.setBlogHeadStr(QStringLiteral("<p>本文首发于我的博客。</p>\n"));
    config.setBlogEndStr(QStringLiteral("\n<p>转载请注明出处。</p>"));
    const DataTable words = keywordTable();
    const DataTable urls = urlTable();

    ContentHelper content(7); // one per job, like the send job's
    content.setSynonyms(table);
    // The sizes take turns, round after round, and each keeps its best round: load from
    // other work on the machine then falls on all of them alike instead of skewing the ratio.
    const QString bodies[] = { article(1024), article(10 * 1024), article(100 * 1024) };
    const int runs[] = { 400, 80, 8 };
    double best[] = { 1e9, 1e9, 1e9 };
    for (int round = 0; round < 7; ++round) {
        for (int size = 0; size < 3; ++size)
            best[size] = std::min(best[size], rewriteMs(bodies[size], runs[size], content, words, urls));
    }
    const double ms1 = best[0];
    const double ms10 = best[1];
    const double ms100 = best[2];

    std::printf("BENCH synonym_table_5000_groups_load %.3f ms\n", loadMs);
    std::printf("BENCH rewrite_1kb %.4f ms\n", ms1);
    std::printf("BENCH rewrite_10kb %.4f ms\n", ms10);
    std::printf("BENCH rewrite_100kb %.4f ms\n", ms100);
    BenchCheck::ratio("rewrite_100kb_vs_10kb", ms100 / ms10, "<=", 12);

    const double nested100 = nestedMs(nestedLists(100 * 1024), content, words, urls, 5);
    const double nested1m = nestedMs(nestedLists(1024 * 1024), content, words, urls, 3);
    std::printf("BENCH rewrite_and_convert_nested_lists_100kb %.3f ms\n", nested100);
    std::printf("BENCH rewrite_and_convert_nested_lists_1mb %.3f ms\n", nested1m);
    BenchCheck::ratio("nested_lists_1mb_vs_100kb", nested1m / nested100, "<=", 12);
    check(nested1m / nested100 <= 12.0, "nested lists: linear in the body");

    // The stop lands wherever the rewriting is: the worst of several tries is what the
    // operator may meet. What cannot be cut short is one parse of the body (gumbo's).
    std::vector<double> stops;
    for (int i = 0; i < 5; ++i)
        stops.push_back(stopDuringRewriteMs());
    std::sort(stops.begin(), stops.end());
    std::printf("BENCH stop_during_rewrite_1mb_median %.3f ms\n", stops[stops.size() / 2]);
    std::printf("BENCH stop_during_rewrite_1mb_worst %.3f ms\n", stops.back());
    BenchCheck::ratio("stop_during_rewrite_1mb_worst_ms", stops.back(), "<=", 100, 1);
    // Far beyond the goal means the stop no longer reaches the rewriting at all.
    check(stops.back() <= 250.0, "a stop during the rewriting of 1 MB ends the thread within 250 ms");

    const double stopMs = stopDuringWaitMs();
    std::printf("BENCH stop_during_wait %.3f ms\n", stopMs);
    check(stopMs <= 50.0, "a stop during a 60-second wait ends the thread within 50 ms");

    std::fflush(stdout);
    return BenchCheck::exitCode();
}
