#pragma once

#include "support/FakeService.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Services that exist only in the tests, one per site-type key, installed in the registry
// while the object lives:
//   fake_ok     publishes at "https://fake.example/<login>/<n>"
//   fake_fail   is refused with the text FakeSites::FailureText
//   fake_throw  raises std::runtime_error(FakeSites::ExceptionText)
//   fake_block  blocks until the job is stopped (it reads the job's stop request the way the
//               HTTP layer does), then raises Harbek::Helper::Cancelled
//   fake_late   blocks until the job is stopped, then returns true anyway, like a routine
//               that finishes its exchange after the stop
//   fake_abort  blocks until the job is stopped, then fails with an error of its own, like a
//               transfer whose abort surfaces as a transport error
// Every call is recorded before the routine acts; `onCall` runs inside it, on the job thread.
class FakeSites final
{
public:
    struct Call
    {
        QString login;
        QString webType;
        QString title;
        QString body;
        QString password; // as the routine received it
    };

    static const QString FailureText;
    static const QString ExceptionText;

    FakeSites();
    ~FakeSites();
    FakeSites(const FakeSites &) = delete;
    FakeSites &operator=(const FakeSites &) = delete;

    std::vector<Call> calls() const;
    // Waits (without polling) until `count` calls have been made; false after a long timeout.
    bool waitForCalls(size_t count) const;

    std::function<void(const Call &, size_t index)> onCall;

private:
    size_t record(const Call &call);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_called;
    std::vector<Call> m_calls;
    std::vector<std::unique_ptr<TestSupport::InstalledFake>> m_installed;
};

// Collects every log line, from any thread, while it lives.
class LogCapture final
{
public:
    struct Line
    {
        QString label;
        QString line;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Line> lines() const;
    QStringList labels() const;
    std::vector<Line> withLabel(const QString &label) const;
    // Waits (without polling) until `count` lines with `label` have been logged.
    bool waitFor(const QString &label, size_t count = 1) const;

private:
    QMetaObject::Connection m_connection;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::vector<Line> m_lines;
};
