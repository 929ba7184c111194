#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Doubles {

// Stands in for the operator's browser in an authorisation: "opening" an address fetches it
// on a thread of its own, following redirects as a browser does after a consent, so the
// service double's consent page sends it on to the program's loopback listener.
class TestBrowser final
{
public:
    struct Visit
    {
        QUrl opened;
        int status = 0; // of the last response; 0 when the fetch failed
        QByteArray body;
        QUrl finalUrl;
    };

    TestBrowser() = default;
    ~TestBrowser(); // waits for every visit
    TestBrowser(const TestBrowser &) = delete;
    TestBrowser &operator=(const TestBrowser &) = delete;

    // Fetches `url`, or the address `rewrite` makes of it (to forge a redirect, say).
    std::function<void(const QUrl &)> opener(std::function<QUrl(const QUrl &)> rewrite = {});
    // Waits for the visits begun so far and returns them all.
    QList<Visit> visits();

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::shared_ptr<QList<Visit>> m_visits = std::make_shared<QList<Visit>>();
    std::shared_ptr<std::mutex> m_visitsMutex = std::make_shared<std::mutex>();

    void joinAll();
};

} // namespace Doubles
