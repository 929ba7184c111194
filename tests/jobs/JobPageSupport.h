#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "support/FakeService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// A posting routine for the page's tests, site-type keys "gate" and "gate2" (two site types,
// for a job in lanes): each call waits until the
// test lets a post through (or the job is stopped), then publishes it at
// https://gate.example/<n>, or fails it with FailText when its title holds "失败" and
// failures are on.
class GateSite final
{
public:
    static const QString Key;
    static const QString FailText;

    GateSite();
    ~GateSite();
    GateSite(const GateSite &) = delete;
    GateSite &operator=(const GateSite &) = delete;

    // Lets `count` more posts through (a large number opens the gate for good).
    void let(int count);
    void setFailing(bool failing);
    int calls() const;
    // Its post step, for a service of the same key that adds a step of its own.
    TestSupport::FakeService::Publish publisher();

private:
    Harbek::WebSubmit::PostOutcome post(const Harbek::WebSubmit::WebDataParam &data);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    int m_permits = 0;
    int m_calls = 0;
    bool m_failing = true;
    std::vector<std::unique_ptr<TestSupport::InstalledFake>> m_fakes; // last: gone first
};

namespace JobPageSupport {

// Stored accounts of site type `key`, named 账号1..count (after `key`'s first).
QList<Harbek::WebSubmit::WebUserParam> gateAccounts(int count, const QString &key = GateSite::Key);
// Stored articles 文章1..count.
QList<Harbek::WebSubmit::WebDataParam> articles(int count, const QString &prefix = QStringLiteral("文章"));
// Whether a line containing `text` has been logged (the log's backlog).
bool logged(const QString &text);

} // namespace JobPageSupport
