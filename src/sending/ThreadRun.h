#pragma once

#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/DataTable.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sending/SendJob.h"

#include <QList>

class LinkRows;
class SendJobController;
#include <QString>

#include <cstdint>

// The labels of the send engine's log lines, one per kind of line.
namespace SendLabel {
inline const QString PostStart = QStringLiteral("开始发布");
inline const QString PostSuccess = QStringLiteral("发布成功");
inline const QString PostFailure = QStringLiteral("发布失败");
inline const QString PostException = QStringLiteral("发布出错");
inline const QString RotatingStart = QStringLiteral("轮流发送");
inline const QString RotatingWait = QStringLiteral("轮流等待");
inline const QString FullStart = QStringLiteral("全部发送");
inline const QString PostWait = QStringLiteral("文章间隔");
inline const QString AccountWait = QStringLiteral("账号间隔");
inline const QString JobEnd = QStringLiteral("任务结束");
inline const QString JobError = QStringLiteral("任务出错");
inline const QString JobRefused = QStringLiteral("任务被拒绝");
inline const QString JobStopped = QStringLiteral("任务停止");
inline const QString JobPaused = QStringLiteral("任务暂停");
inline const QString JobResume = QStringLiteral("继续任务");
inline const QString PostSkipped = QStringLiteral("跳过发布");
inline const QString PostUnknown = QStringLiteral("结果不明");
inline const QString PostFound = QStringLiteral("核对找到");
inline const QString PostNotFound = QStringLiteral("核对未找到");
inline const QString RateLimited = QStringLiteral("频率限制");
inline const QString LanesStart = QStringLiteral("并行发送");
} // namespace SendLabel

// The send engine: the send job that runs posts on a background thread, and the rewriting
// of each post it sends.
class ThreadRun final
{
public:
    ThreadRun() = delete;

    // The job's owner (the main window, a command of the command line) installs its
    // controller here for as long as it lives, and clears it (nullptr) before it goes; the
    // static operations below act on it. UI thread.
    static void setController(SendJobController *controller);
    static SendJobController *controller();

    // Starts the send job over the two lists on the installed controller's thread and
    // returns at once. Schedule (GlobalConfig::config.a3, read once): rotating (0) gives the
    // article at place k to the account at place k mod n; full (1) lets every account
    // publish every article. Every post starts from the article as it was picked. A job of
    // that controller still running is stopped and waited for first, so it never runs two.
    // The seed fixes the job's random draws (synonyms, shuffles, link rows and places).
    //
    // The job and its plan are written to the send ledger before anything is sent (see
    // SendJob.h); pairs sent by an earlier job are planned skipped unless the settings allow
    // repeats (GlobalConfig::config.allowRepeat). Each account's password is read from the
    // database just before its post, so an account is identified by UserId.
    // The job holds the data folder's JobLock while it runs. When another process holds it,
    // nothing starts: false, with the reason logged and in `refusal`. With no controller
    // installed nothing starts either: false, `refusal` left as it was.
    static bool Send(QList<Harbek::WebSubmit::WebUserParam> UserList, QList<Harbek::WebSubmit::WebDataParam> DataList,
        QString *refusal = nullptr);
    static bool Send(QList<Harbek::WebSubmit::WebUserParam> UserList, QList<Harbek::WebSubmit::WebDataParam> DataList,
        std::uint64_t seed, QString *refusal = nullptr);

    // Stops the installed controller's job and waits until its thread has ended
    // (SendJobController::stop). Does nothing when no job runs or no controller is installed.
    static void Stop();

    // The rewriting steps, in order, each on the body the step before left: synonyms (b1),
    // paragraph shuffle (b2), b3_1 keyword links (b3), b4_1 links to earlier posts (b4), head
    // and tail text. The optional steps fail silently; links inserted before a failure stay.
    // A stop of the job (Helper::Cancellation) is seen between the steps and between links:
    // Helper::Cancelled is raised and the post is abandoned before anything is sent.
    static void Rewrite(Harbek::WebSubmit::WebDataParam &WebData, const Harbek::Helper::DataTable &Dt_Words,
        const Harbek::Helper::DataTable &Dt_Urls, Harbek::Helper::ContentHelper &content);
    static void Rewrite(Harbek::WebSubmit::WebDataParam &WebData, const LinkRows &words, const LinkRows &urls,
        Harbek::Helper::ContentHelper &content);

    // The elapsed text of t milliseconds: hours, minutes and seconds when above 0, then the
    // milliseconds always ("1分钟1秒500毫秒", "999毫秒").
    static QString getTime(qint64 t);
};
