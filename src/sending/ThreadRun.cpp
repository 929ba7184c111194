#include "sending/ThreadRun.h"

#include "sdk/WebSubmit/routines/Routines.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/SynonymTable.h"
#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sending/LinkFragment.h"
#include "sending/SendJobController.h"
#include "sending/SendSchedule.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/LinkRows.h"

#include <QUrl>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataRow;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::Helper::SynonymTable;
using Harbek::Helper::WebUrl;
using Harbek::Log::ReLog;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

bool hasColumn(const DataTable &table, const QString &column)
{
    for (const QString &name : table.Columns()) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// One link's (target, text), or std::nullopt when there is none to draw.
using LinkDraw = std::function<std::optional<QPair<QString, QString>>()>;

// Steps 3 and 4: `count` links, each from its own draw. The first failure (no row, a missing
// column, an insert that fails) ends the step without a word; the links inserted before it
// stay.
void insertLinks(WebDataParam &data, int count, const LinkDraw &next,
    QString (*fragment)(const QString &, const QString &), ContentHelper &content)
{
    try {
        for (int i = 0; i < count; ++i) {
            if (Cancellation::stopRequested())
                throw Cancelled();
            const std::optional<QPair<QString, QString>> row = next();
            if (!row)
                return;
            data.DataContent = content.Insert(data.DataContent, fragment(row->first, row->second));
        }
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &) {
        // An optional step: the post goes on without the rest of its links.
    }
}

// Draws over rows read beforehand, each draw over the whole table.
LinkDraw tableDraw(const DataTable &table, const QString &textColumn, ContentHelper &content)
{
    return [&table, textColumn, &content]() -> std::optional<QPair<QString, QString>> {
        const QString urlColumn = QStringLiteral("url");
        if (table.Rows.isEmpty() || !hasColumn(table, urlColumn) || !hasColumn(table, textColumn))
            return std::nullopt;
        const DataRow &row = table.Rows[content.draw(table.Rows.size())];
        return QPair<QString, QString>(row.value(urlColumn), row.value(textColumn));
    };
}

// Draws read from the database as they are made.
LinkDraw rowsDraw(const LinkRows &rows, ContentHelper &content)
{
    return [&rows, &content] { return rows.draw([&content](qint64 n) { return qint64(content.draw(n)); }); };
}

// A link to an earlier post, to a web address only: the address came from a service's
// answer, and one such as javascript: would run in every later post that linked to it.
// Anything else fails the draw, which ends the step like any other failure in it.
QString earlierPostLink(const QString &url, const QString &title)
{
    if (!WebUrl::isAbsoluteHttp(url))
        throw std::invalid_argument("the address of an earlier post is not a web address");
    return LinkFragment::earlierPost(url.trimmed(), title);
}

// A keyword's link, likewise: a row written before the editor checked addresses, or by hand
// in the database, must not put a script into every post.
QString keywordLink(const QString &url, const QString &word)
{
    if (!url.trimmed().isEmpty() && !WebUrl::isAbsoluteHttp(url))
        throw std::invalid_argument("a keyword's link is not a web address");
    return LinkFragment::keyword(url.trimmed(), word);
}

} // namespace

namespace {

// The owner's controller (UI thread only, like the owner itself).
std::atomic<SendJobController *> g_controller { nullptr };

std::uint64_t randomSeed()
{
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

} // namespace

void ThreadRun::setController(SendJobController *controller)
{
    g_controller.store(controller);
}

SendJobController *ThreadRun::controller()
{
    return g_controller.load();
}

bool ThreadRun::Send(QList<WebUserParam> UserList, QList<WebDataParam> DataList, QString *refusal)
{
    return Send(std::move(UserList), std::move(DataList), randomSeed(), refusal);
}

bool ThreadRun::Send(QList<WebUserParam> UserList, QList<WebDataParam> DataList, std::uint64_t seed, QString *refusal)
{
    SendJobController *jobs = controller();
    if (!jobs)
        return false;
    SendJobRequest request = SendJobController::newRequest(std::move(UserList), std::move(DataList));
    request.seed = seed;
    return jobs->start(std::move(request), refusal);
}

void ThreadRun::Stop()
{
    if (SendJobController *jobs = controller())
        jobs->stop();
}

namespace {

void rewrite(WebDataParam &WebData, const LinkDraw &words, const LinkDraw &urls, ContentHelper &content)
{
    configParam &config = GlobalConfig::config;
    // A stop is seen between the steps: none of them waits for anything, but on a large
    // body each takes its time, and the window waits for the job to end.
    const auto stopPoint = [] {
        if (Cancellation::stopRequested())
            throw Cancelled();
    };
    if (config.b1()) {
        try {
            WebData.DataContent = content.ReplaceWord(WebData.DataContent);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &) {
            // Optional: the body stays as it was.
        }
    }
    stopPoint();
    if (config.b2()) {
        try {
            WebData.DataContent = content.RandomParagraph(WebData.DataContent);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &) {
            // Optional: the body stays as it was.
        }
    }
    stopPoint();
    if (config.b3())
        insertLinks(WebData, config.b3_1(), words, &keywordLink, content);
    stopPoint();
    if (config.b4())
        insertLinks(WebData, config.b4_1(), urls, &earlierPostLink, content);
    WebData.DataContent = config.blogHeadStr() + WebData.DataContent + config.blogEndStr();
}

} // namespace

void ThreadRun::Rewrite(
    WebDataParam &WebData, const DataTable &Dt_Words, const DataTable &Dt_Urls, ContentHelper &content)
{
    rewrite(WebData, tableDraw(Dt_Words, QStringLiteral("word"), content),
        tableDraw(Dt_Urls, QStringLiteral("title"), content), content);
}

void ThreadRun::Rewrite(WebDataParam &WebData, const LinkRows &words, const LinkRows &urls, ContentHelper &content)
{
    rewrite(WebData, rowsDraw(words, content), rowsDraw(urls, content), content);
}

QString ThreadRun::getTime(qint64 t)
{
    qint64 rest = std::max<qint64>(t, 0);
    const qint64 hours = rest / 3'600'000;
    rest %= 3'600'000;
    const qint64 minutes = rest / 60'000;
    rest %= 60'000;
    const qint64 seconds = rest / 1000;
    rest %= 1000;
    QString text;
    if (hours > 0)
        text += QString::number(hours) + QStringLiteral("小时");
    if (minutes > 0)
        text += QString::number(minutes) + QStringLiteral("分钟");
    if (seconds > 0)
        text += QString::number(seconds) + QStringLiteral("秒");
    text += QString::number(rest) + QStringLiteral("毫秒");
    return text;
}
