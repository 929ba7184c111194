#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "support/FakeService.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Posting routines for the window's job tests, one per site-type key:
//   held_ok    publishes at https://held.example/ok/<n>
//   held_fail  refuses the post with "拒绝"
//   held_gate  waits until the test opens the gate (or the job is stopped), then publishes
//   held_find  publishes like held_ok, and its Find finds every post it is asked about
// They live while the object does.
class HeldSites final
{
public:
    HeldSites();
    ~HeldSites();
    HeldSites(const HeldSites &) = delete;
    HeldSites &operator=(const HeldSites &) = delete;

    // Lets every post at the gate through, now and later.
    void open();
    // Whether a post is waiting at the gate now.
    bool held() const;
    int finds() const;

    // A stored account of site type `key` (the job reads it back before each post).
    static Harbek::WebSubmit::WebUserParam account(const QString &key);
    // A stored article.
    static Harbek::WebSubmit::WebDataParam article(const QString &title);

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_open = false;
    int m_held = 0;
    int m_posts = 0;
    int m_finds = 0;
    std::vector<std::unique_ptr<TestSupport::InstalledFake>> m_fakes;
};
