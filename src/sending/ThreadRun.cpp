#include "sending/ThreadRun.h"

#include "sdk/WebSubmit/routines/Routines.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/SynonymTable.h"
#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sending/JobLock.h"
#include "sending/JobStatus.h"
#include "sending/LinkFragment.h"
#include "sending/SendSchedule.h"
#include "state/GlobalConfig.h"
#include "storage/LinkRows.h"
#include "storage/SqlHelper.h"

#include <QUrl>
#include <QVariant>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ClassHelper;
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

QString messageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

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
        return QPair(row.value(urlColumn), row.value(textColumn));
    };
}

// Draws read from the database as they are made.
LinkDraw rowsDraw(const LinkRows &rows, ContentHelper &content)
{
    return [&rows, &content] { return rows.draw([&content](qint64 n) { return qint64(content.draw(n)); }); };
}

// The password of an account handed over without one (the accounts page hands ids only),
// opened just before its post. False, with a line naming the account, when its stored seal
// cannot be opened or cannot be read; an id of no account leaves the record as it came.
bool openPassword(WebUserParam &user)
{
    if (!user.UserPass.isEmpty())
        return true;
    bool ok = false;
    const qint64 id = user.UserId.toLongLong(&ok);
    if (!ok)
        return true;
    try {
        const std::optional<AccountRecord> account = SqlHelper::getAccount(id);
        if (!account)
            return true;
        if (!account->password) {
            ReLog::Put(QStringLiteral("账号的密码无法解密（可能是在另一台电脑或另一个系统用户下保存的），"
                                      "已跳过；请重新编辑该账号的密码"),
                user.UserName);
            return false;
        }
        user.UserPass = *account->password;
        return true;
    } catch (const std::exception &e) {
        ReLog::Put(QStringLiteral("读取账号的密码失败，已跳过：") + messageOf(e), user.UserName);
        return false;
    }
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

// A wait of whole seconds that a stop of the job cuts short; false when the job was stopped.
bool pause(const std::stop_token &stop, int seconds)
{
    if (seconds > 0) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::seconds(seconds), [] { return false; });
    }
    return !stop.stop_requested();
}

struct Job
{
    QList<WebUserParam> users;
    QList<WebDataParam> articles;
    std::uint64_t seed = 0;
    QString dataFolder; // where the synonym table lives; read on the UI thread at start
};

// Keeps the status summary in step with the job, whichever way the job ends.
struct StatusReport
{
    const std::stop_token &stop;
    explicit StatusReport(const std::stop_token &token, int total)
        : stop(token)
    {
        JobStatus::begin(total);
    }
    ~StatusReport() { JobStatus::end(stop.stop_requested()); }
};

void runJob(const std::stop_token &stop, const Job &job)
{
    // The schedule is fixed when the job begins; a change in the settings dialog applies to
    // the next job.
    const bool full = GlobalConfig::config.a3() == 1;
    const qsizetype total = SendSchedule::postCount(job.users.size(), job.articles.size(), full);
    const StatusReport report(stop, int(std::min<qsizetype>(total, INT_MAX)));
    // The id ranges of the keywords and the published posts at the start; each link is then
    // read as it is drawn, and the posts of this job never reach its links.
    LinkRows words;
    LinkRows urls;
    try {
        words = LinkRows(LinkRows::Kind::Keywords);
        urls = LinkRows(LinkRows::Kind::EarlierPosts);
    } catch (const std::exception &e) {
        ReLog::Put(
            QStringLiteral("发布任务未能开始，读取关键词和已发布网址失败：") + messageOf(e), SendLabel::JobError);
        return;
    }

    ContentHelper content(job.seed);
    const QString folder = job.dataFolder;
    content.setSynonymSource([folder] {
        return std::make_shared<const SynonymDictionary>(
            SynonymDictionary::fromText(SynonymTable::readOrCreate(folder)));
    });

    int successes = 0;
    const auto started = std::chrono::steady_clock::now();
    auto post = [&](const WebUserParam &user, const WebDataParam &article) {
        if (stop.stop_requested())
            throw Cancelled();
        // Each post rewrites its own copy: every account starts from the article as picked.
        WebDataParam copy = article;
        WebUserParam account = user;
        const Cancellation::Scope scope(stop);
        const bool published = openPassword(account) && ThreadRun::Send(account, copy, words, urls, content);
        if (published)
            ++successes;
        JobStatus::postFinished(published);
        if (stop.stop_requested())
            throw Cancelled(); // no wait line, no further post
    };
    auto wait = [&](int seconds) {
        JobStatus::waitStarted(seconds);
        const bool goOn = pause(stop, seconds);
        JobStatus::waitEnded();
        if (!goOn)
            throw Cancelled();
    };
    configParam &config = GlobalConfig::config;

    try {
        if (full)
            ReLog::Put(
                QStringLiteral("全部发布开始，共 %1 次发布").arg(qsizetype(job.users.size()) * job.articles.size()),
                SendLabel::FullStart);
        else
            ReLog::Put(QStringLiteral("轮换发布开始，共 %1 篇文章").arg(job.articles.size()), SendLabel::RotatingStart);
        // Each wait reads its setting when it begins: a change in the settings dialog applies
        // from the next wait on.
        SendSchedule::walk(job.users.size(), job.articles.size(), full, [&](const SendSchedule::Step &step) {
            switch (step.kind) {
            case SendSchedule::Step::Post:
                post(job.users.at(step.user), job.articles.at(step.article));
                break;
            case SendSchedule::Step::PostWait: {
                const int a1 = config.a1();
                ReLog::Put(QStringLiteral("等待 %1 秒后发布下一篇文章").arg(a1), SendLabel::PostWait);
                wait(a1);
                break;
            }
            case SendSchedule::Step::AccountWait: {
                const int a2 = config.a2();
                ReLog::Put(
                    QStringLiteral("本账号已发完全部文章，等待 %1 秒后换下一个账号").arg(a2), SendLabel::AccountWait);
                wait(a2);
                break;
            }
            case SendSchedule::Step::RotatingWait: {
                const int a2 = config.a2();
                ReLog::Put(QStringLiteral("等待 %1 秒后由下一个账号发布").arg(a2), SendLabel::RotatingWait);
                wait(a2);
                break;
            }
            }
        });
    } catch (const Cancelled &) {
        return; // stopped: no end line
    } catch (const std::exception &e) {
        ReLog::Put(QStringLiteral("发布任务因错误中止：") + messageOf(e), SendLabel::JobError);
        return;
    }

    const qint64 elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ReLog::Put(QStringLiteral("发布任务结束，成功 %1 篇，用时 %2").arg(successes).arg(ThreadRun::getTime(elapsed)),
        SendLabel::JobEnd);
}

} // namespace

bool ThreadRun::Send(QList<WebUserParam> UserList, QList<WebDataParam> DataList, QString *refusal)
{
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ device();
    return Send(std::move(UserList), std::move(DataList), seed, refusal);
}

bool ThreadRun::Send(QList<WebUserParam> UserList, QList<WebDataParam> DataList, std::uint64_t seed, QString *refusal)
{
    Job job { std::move(UserList), std::move(DataList), seed, GlobalConfig::dataFolder() };
    GlobalConfig::thSend.reset(); // stops and waits for a job left running, which frees its lock
    QString refused;
    std::shared_ptr<JobLock> lock = JobLock::acquire(job.dataFolder, &refused);
    if (!lock) {
        ReLog::Put(refused, SendLabel::JobRefused);
        if (refusal)
            *refusal = refused;
        return false;
    }
    GlobalConfig::thSend = std::make_unique<JobThread>([job = std::move(job), lock](std::stop_token stop) mutable {
        runJob(stop, job);
        // The plain passwords of the job's accounts do not outlive it in memory we own.
        for (WebUserParam &account : job.users)
            Harbek::Helper::ProcessGuard::wipe(account.UserPass);
        lock.reset(); // the next job may start as soon as this one has ended
    });
    return true;
}

void ThreadRun::Stop()
{
    try {
        JobThread *job = GlobalConfig::thSend.get();
        if (!job || !job->isRunning())
            return;
        job->requestStop();
        job->join();
    } catch (...) {
        // Nothing to report: the job is gone either way.
    }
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

// The post itself: the start line, the rewriting (`rewriteStep`), the routine, the outcome
// line and the record.
bool publish(const WebUserParam &WebUser, WebDataParam &WebData, const std::function<void()> &rewriteStep)
{
    // The start line comes first: a stop seen during the rewriting abandons a post that has
    // begun, as one seen during the call does.
    ReLog::Put(WebUser.UserName + QStringLiteral(" 开始发布：") + WebData.DataTile, SendLabel::PostStart);
    rewriteStep();
    try {
        if (Cancellation::stopRequested())
            throw Cancelled();
        QVariantList args { QVariant::fromValue(WebUser), QVariant::fromValue(WebData), QString() };
        const bool published = ClassHelper::RunMethod(
            Harbek::WebSubmit::Routines::className(WebUser.WebType), Harbek::WebSubmit::Routines::PostMethod, args);
        // A post the service confirmed is live, stop or not: it is logged and recorded, or
        // the record of published posts would miss it. Anything else after a stop is
        // abandoned without a line.
        if (!published && Cancellation::stopRequested())
            throw Cancelled();
        QString text = args.value(2).toString();
        if (published && !WebUrl::isAbsoluteHttp(text)) {
            // Published all the same; an address that is no web page is not kept, since
            // later posts link to the recorded ones.
            if (!text.isEmpty())
                ReLog::Put(WebUser.UserName + QStringLiteral(" 的文章已发布，但服务返回的地址不是网页地址，未记录：")
                        + text.left(200),
                    SendLabel::PostSuccess);
            text.clear();
        }
        if (published) {
            ReLog::Put(
                WebUser.UserName + QStringLiteral(" 发布成功：") + WebData.DataTile + QStringLiteral(" 网址：") + text,
                SendLabel::PostSuccess);
            SqlHelper::saveUrl(WebData.DataTile, text, WebUser.WebType);
            return true;
        }
        ReLog::Put(
            WebUser.UserName + QStringLiteral(" 发布失败：") + WebData.DataTile + QStringLiteral(" 原因：") + text,
            SendLabel::PostFailure);
        return false;
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &e) {
        // A transfer cut off by the stop may fail in its own words; the post is abandoned.
        if (Cancellation::stopRequested())
            throw Cancelled();
        ReLog::Put(WebUser.UserName + QStringLiteral(" 发布出错：") + WebData.DataTile + QStringLiteral(" 错误：")
                + messageOf(e),
            SendLabel::PostException);
        return false;
    } catch (...) {
        if (Cancellation::stopRequested())
            throw Cancelled();
        ReLog::Put(
            WebUser.UserName + QStringLiteral(" 发布出错：") + WebData.DataTile + QStringLiteral(" 错误：未知错误"),
            SendLabel::PostException);
        return false;
    }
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

bool ThreadRun::Send(const WebUserParam &WebUser, WebDataParam &WebData, const DataTable &Dt_Words,
    const DataTable &Dt_Urls, ContentHelper &content)
{
    return publish(WebUser, WebData, [&] { Rewrite(WebData, Dt_Words, Dt_Urls, content); });
}

bool ThreadRun::Send(const WebUserParam &WebUser, WebDataParam &WebData, const LinkRows &words, const LinkRows &urls,
    ContentHelper &content)
{
    return publish(WebUser, WebData, [&] { Rewrite(WebData, words, urls, content); });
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
