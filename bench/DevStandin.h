/*
 * Runs an HTTP server on a loopback port within the benchmark's own process, and builds HTML texts
 * of a chosen size. A caller reads the port once the constructor returns, sends its posts there,
 * then inspects the counters and the last body. Requests are handled on the server's threads, so
 * that state is atomic or kept under the mutex. article() shares none of it: the same arguments
 * give the same text.
 */
#pragma once

// A local stand-in for DEV's article endpoint and the 5 KB articles the send benchmarks post.

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Bench {

// DEV's article endpoint as far as the routine needs it: the key, the Markdown body, a new
// article's address.
struct DevStandin
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> created { 0 };
    std::atomic<int> withLinks { 0 };
    // Guards lastBody alone; a reader must hold it too while posts may still arrive.
    std::mutex mutex;
    std::string lastBody;

    DevStandin()
    {
        // Without this, Nagle's algorithm could hold back small answers and add its delay to the
        // times measured.
        server.set_tcp_nodelay(true);
        server.Post("/api/articles", [this](const httplib::Request &request, httplib::Response &response) {
            const QJsonObject article
                = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("article").toObject();
            const QString markdown = article.value(QStringLiteral("body_markdown")).toString();
            // A body that is not JSON ends here too: it parses to an empty object, so the Markdown
            // is empty.
            if (request.get_header_value("api-key").empty() || markdown.isEmpty()) {
                response.status = 422;
                response.set_content(R"({"error":"body_markdown is missing"})", "application/json");
                return;
            }
            // Counts an article only with exactly three kw.example links and at least three to
            // blog.example and dev.to together.
            if (markdown.count(QStringLiteral("](https://kw.example/")) == 3
                && markdown.count(QStringLiteral("](https://blog.example/"))
                        + markdown.count(QStringLiteral("](https://dev.to/"))
                    >= 3)
                ++withLinks;
            // The incremented value is taken in one atomic step, so concurrent posts get different
            // ids and addresses.
            const int id = ++created;
            {
                std::lock_guard lock(mutex);
                lastBody = request.body;
            }
            response.status = 201;
            response.set_content(
                "{\"id\":" + std::to_string(id) + ",\"url\":\"https://dev.to/bench/p-" + std::to_string(id) + "\"}",
                "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Holds the constructor until the server runs, so the first post is not timed against its
        // start.
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~DevStandin()
    {
        // Stopping makes listen_after_bind() return; the join would otherwise wait forever.
        server.stop();
        thread.join();
    }
};

// An article of at least `bytes` UTF-8 bytes: headings, paragraphs of Chinese and English with
// inline markup and links, lists, quotes, code and figures.
inline QString article(int number, int bytes)
{
    const QStringList blocks = {
        QStringLiteral("<h2>第%1篇的重要部分</h2>"),
        QStringLiteral(
            "<p>今天的天气非常美丽，我们迅速地完成了<b>重要</b>的工作。这个方法简单而且有效，大家都觉得很满意！"
            "The quick results were <em>important</em> and the team was happy. It is a simple method, and "
            "the outcome was excellent! 参考<a href=\"https://example.com/ref%1\">这篇文章</a>了解详细情况。</p>"),
        QStringLiteral("<p class=\"note\">经过认真的研究，我们发现这个问题其实并不困难。我们需要耐心，也需要勇气。"
                       "However, the difficult part was to choose the right tool; therefore we tried again.</p>"),
        QStringLiteral("<ul><li>优点：快速、稳定</li><li>缺点：昂贵</li><li>Beautiful and useful.</li></ul>"),
        QStringLiteral("<blockquote><p>成功不是终点，失败也不是末日。Courage is what counts.</p></blockquote>"),
        QStringLiteral("<pre><code>if (a &lt; b) { return happy; } // 美丽</code></pre>"),
        QStringLiteral(
            "<figure><img src=\"/img/%1.png\" alt=\"美丽的风景\"><figcaption>图%1：美丽的风景</figcaption></figure>"),
    };
    QString text;
    qsizetype size = 0;
    // Cycles through the blocks until the size is reached, so the text overshoots by less than one
    // block; zero bytes give an empty text.
    for (qsizetype i = 0; size < bytes; ++i) {
        QString block = blocks[i % blocks.size()];
        // Only blocks with a marker go through arg(), which warns when there is none. For number 3
        // the heading gets 300 and the figure, at i = 6, gets 306 in both places.
        if (block.contains(QLatin1String("%1")))
            block = block.arg(number * 100 + i);
        text += block + QLatin1Char('\n');
        size += block.toUtf8().size() + 1;
    }
    return text;
}

} // namespace Bench
