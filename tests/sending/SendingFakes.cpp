#include "SendingFakes.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

const QString FakeSites::FailureText = QStringLiteral("今日发布次数已用完");
const QString FakeSites::ExceptionText = QStringLiteral("连接被服务器拒绝");

namespace {

// A test that forgets to stop the job fails after this instead of hanging.
constexpr auto Patience = std::chrono::seconds(60);

// The constructor and the destructor both walk this list, so a key added here is registered and
// removed alike.
const QStringList &keys()
{
    static const QStringList list
        = { QStringLiteral("fake_ok"), QStringLiteral("fake_fail"), QStringLiteral("fake_throw"),
              QStringLiteral("fake_block"), QStringLiteral("fake_late"), QStringLiteral("fake_abort") };
    return list;
}

// Blocks until the job that runs this post is stopped; false when it never is.
bool waitForStop()
{
    // Nothing notifies this variable and the predicate stays false, so the wait ends only on the
    // job's stop token or after Patience; the return value tells which.
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, Cancellation::current(), Patience, [] { return false; });
    return Cancellation::stopRequested();
}

} // namespace

FakeSites::FakeSites()
{
    for (const QString &key : keys()) {
        m_installed.push_back(std::make_unique<TestSupport::InstalledFake>(
            key, [this, key](const WebUserParam &user, const WebDataParam &data) -> PostOutcome {
                const Call call { user.UserName, user.WebType, data.DataTile, data.DataContent, user.UserPass };
                const size_t index = record(call);
                if (onCall)
                    onCall(call, index);
                if (key == QLatin1String("fake_ok"))
                    return PostOutcome::ok(
                        QStringLiteral("https://fake.example/%1/%2").arg(user.UserName).arg(index + 1));
                if (key == QLatin1String("fake_fail"))
                    return PostOutcome::failed(FailureText);
                if (key == QLatin1String("fake_throw"))
                    throw std::runtime_error(ExceptionText.toStdString());
                if (!waitForStop())
                    throw std::runtime_error("the job was never stopped");
                if (key == QLatin1String("fake_block"))
                    throw Cancelled();
                if (key == QLatin1String("fake_abort"))
                    throw std::runtime_error("transfer aborted");
                return PostOutcome::ok(QStringLiteral("https://fake.example/late"));
            }));
    }
}

FakeSites::~FakeSites() = default;

size_t FakeSites::record(const Call &call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
    m_called.notify_all();
    // Read under the same lock as the insertion, so each call gets its own index, from 0.
    return m_calls.size() - 1;
}

std::vector<FakeSites::Call> FakeSites::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool FakeSites::waitForCalls(size_t count) const
{
    std::unique_lock lock(m_mutex);
    return m_called.wait_for(lock, Patience, [&] { return m_calls.size() >= count; });
}

LogCapture::LogCapture()
{
    // No context object: the slot runs on whichever thread logs.
    m_connection = QObject::connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded,
        [this](const QDateTime &, const QString &label, const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({ label, line });
            m_added.notify_all();
        });
}

LogCapture::~LogCapture()
{
    // The slot uses this object, so the connection is cut before the members go.
    QObject::disconnect(m_connection);
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList LogCapture::labels() const
{
    QStringList out;
    // lines() takes the lock itself, so it must not be held here.
    for (const Line &line : lines())
        out << line.label;
    return out;
}

std::vector<LogCapture::Line> LogCapture::withLabel(const QString &label) const
{
    std::vector<Line> out;
    for (const Line &line : lines()) {
        if (line.label == label)
            out.push_back(line);
    }
    return out;
}

bool LogCapture::waitFor(const QString &label, size_t count) const
{
    std::unique_lock lock(m_mutex);
    // Lines captured before the call count too, so one logged early is not missed.
    return m_added.wait_for(lock, Patience, [&] {
        return size_t(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line &l) { return l.label == label; }))
            >= count;
    });
}
