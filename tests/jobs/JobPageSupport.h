#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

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

private:
    bool post(QVariantList &args);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    int m_permits = 0;
    int m_calls = 0;
    bool m_failing = true;
};

namespace JobPageSupport {

// Stored accounts of site type `key`, named 账号1..count (after `key`'s first).
QList<Harbek::WebSubmit::WebUserParam> gateAccounts(int count, const QString &key = GateSite::Key);
// Stored articles 文章1..count.
QList<Harbek::WebSubmit::WebDataParam> articles(int count, const QString &prefix = QStringLiteral("文章"));
// Whether a line containing `text` has been logged (the log's backlog).
bool logged(const QString &text);

} // namespace JobPageSupport
