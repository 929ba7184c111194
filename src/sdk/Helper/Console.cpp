#include "sdk/Helper/Console.h"

#include <atomic>
#include <cstdio>
#include <string>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace Harbek::Helper::Console {

namespace {

// Set from a signal handler: a lock-free atomic is the one kind of object it may touch.
std::atomic<int> g_stopSignals { 0 };
static_assert(std::atomic<int>::is_always_lock_free);

void write(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

#ifdef Q_OS_UNIX
extern "C" void onStopSignal(int)
{
    g_stopSignals.fetch_add(1);
}
#endif

} // namespace

void out(const QString &text)
{
    write(stdout, text.toUtf8());
}

void outBytes(const QByteArray &bytes)
{
    write(stdout, bytes);
}

void err(const QString &text)
{
    write(stderr, text.toUtf8());
}

bool errIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}

std::optional<QString> readLine()
{
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

QByteArray readAll()
{
    QByteArray bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, qsizetype(n));
    return bytes;
}

void catchStopSignals()
{
#ifdef Q_OS_UNIX
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#endif
}

bool stopRequested()
{
    return g_stopSignals.load() > 0;
}

} // namespace Harbek::Helper::Console
