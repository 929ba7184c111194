#pragma once

#include <QString>

#include <atomic>
#include <mutex>

// The send settings. The send thread reads the fields one by one while the settings
// dialog may write them on the UI thread: integers and flags are atomic, the two texts
// sit behind a lock, so a read sees either the old or the new value, never half of one.
class configParam final
{
public:
    configParam(); // the defaults

    // Full schedule: the wait after each post, in seconds.
    int a1() const { return _a1.load(); }
    void setA1(int v) { _a1.store(v); }
    // Rotating schedule: the wait after each post; full schedule: the wait after an account
    // has worked through all articles. Seconds.
    int a2() const { return _a2.load(); }
    void setA2(int v) { _a2.store(v); }
    // The schedule: 0 rotating, 1 full.
    int a3() const { return _a3.load(); }
    void setA3(int v) { _a3.store(v); }
    // Replace words with synonyms.
    bool b1() const { return _b1.load(); }
    void setB1(bool v) { _b1.store(v); }
    // Shuffle the paragraphs.
    bool b2() const { return _b2.load(); }
    void setB2(bool v) { _b2.store(v); }
    // Insert keyword links, and how many.
    bool b3() const { return _b3.load(); }
    void setB3(bool v) { _b3.store(v); }
    int b3_1() const { return _b3_1.load(); }
    void setB3_1(int v) { _b3_1.store(v); }
    // Insert links to earlier posts, and how many.
    bool b4() const { return _b4.load(); }
    void setB4(bool v) { _b4.store(v); }
    int b4_1() const { return _b4_1.load(); }
    void setB4_1(int v) { _b4_1.store(v); }
    // A new job may send an article through an account that an earlier job has sent it
    // through already (off: such pairs are planned skipped).
    bool allowRepeat() const { return _allowRepeat.load(); }
    void setAllowRepeat(bool v) { _allowRepeat.store(v); }
    // A job sends to different site types side by side, one lane per site type, each keeping
    // the schedule's order and waits (off: one sequence).
    bool lanes() const { return _lanes.load(); }
    void setLanes(bool v) { _lanes.store(v); }
    // How many account checks may be under way at once per site type (at least 1).
    int checkConcurrency() const { return _checkConcurrency.load(); }
    void setCheckConcurrency(int v) { _checkConcurrency.store(v < 1 ? DefaultCheckConcurrency : v); }
    static constexpr int DefaultCheckConcurrency = 4;
    // The largest article file an import reads, in MB (MiB, at least 1): a larger one is
    // skipped and named, so that a huge or endless file cannot hold the import.
    int importMaxMB() const { return _importMaxMB.load(); }
    void setImportMaxMB(int v) { _importMaxMB.store(v < 1 ? DefaultImportMaxMB : v); }
    qint64 importMaxBytes() const { return qint64(importMaxMB()) * 1024 * 1024; }
    static constexpr int DefaultImportMaxMB = 5;
    // A send job also goes through accounts whose last check found them unusable (bad
    // credentials, no permission, blocked); off: they are left out before the schedule.
    bool includeUnhealthy() const { return _includeUnhealthy.load(); }
    void setIncludeUnhealthy(bool v) { _includeUnhealthy.store(v); }
    // Text put in front of / after every post's body.
    QString blogHeadStr() const;
    void setBlogHeadStr(const QString &v);
    QString blogEndStr() const;
    void setBlogEndStr(const QString &v);

    // Copies every field of `other` (field by field; each copy stays whole).
    void assignFrom(const configParam &other);

private:
    std::atomic<int> _a1 { 60 };
    std::atomic<int> _a2 { 3 };
    std::atomic<int> _a3 { 0 };
    std::atomic_bool _b1 { false };
    std::atomic_bool _b2 { false };
    std::atomic_bool _b3 { false };
    std::atomic<int> _b3_1 { 3 };
    std::atomic_bool _b4 { false };
    std::atomic<int> _b4_1 { 3 };
    std::atomic_bool _allowRepeat { false };
    std::atomic_bool _lanes { false };
    std::atomic<int> _checkConcurrency { DefaultCheckConcurrency };
    std::atomic_bool _includeUnhealthy { false };
    std::atomic<int> _importMaxMB { DefaultImportMaxMB };
    mutable std::mutex m_textMutex;
    QString _blogHeadStr;
    QString _blogEndStr;
};
