/*
 * Fetches each opened address on a thread of its own and records the outcome as a Visit, which
 * visits() returns after joining those threads.
 */
#include "support/doubles/TestBrowser.h"

#include "sdk/WebSubmit/http/HttpClient.h"

namespace Doubles {

TestBrowser::~TestBrowser()
{
    joinAll();
}

std::function<void(const QUrl &)> TestBrowser::opener(std::function<QUrl(const QUrl &)> rewrite)
{
    return [this, rewrite = std::move(rewrite)](const QUrl &url) {
        const QUrl target = rewrite ? rewrite(url) : url;
        std::lock_guard lock(m_mutex);
        // The thread holds copies and shared pointers, not this; m_mutex guards the thread list,
        // the other mutex the results.
        m_threads.emplace_back([target, url, visits = m_visits, mutex = m_visitsMutex] {
            Visit visit;
            visit.opened = url;
            try {
                Harbek::WebSubmit::HttpRequest request;
                request.url = target;
                const Harbek::WebSubmit::HttpResponse response = Harbek::WebSubmit::HttpClient::send(request);
                visit.status = response.status;
                visit.body = response.body;
                visit.finalUrl = response.url;
            } catch (const std::exception &) {
                // An exception leaving a std::thread would end the whole test program, so a
                // failure becomes status 0.
                visit.status = 0;
            }
            std::lock_guard visitsLock(*mutex);
            visits->append(visit);
        });
    };
}

QList<TestBrowser::Visit> TestBrowser::visits()
{
    joinAll();
    std::lock_guard lock(*m_visitsMutex);
    return *m_visits;
}

void TestBrowser::joinAll()
{
    // The list is taken under the lock but joined outside it, so opening another address need not
    // wait for running fetches.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace Doubles
