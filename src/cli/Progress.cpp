#include "cli/Progress.h"

#include "sdk/Helper/Console.h"

namespace Cli {

namespace {
constexpr int kBarWidth = 24;
constexpr auto kLineEvery = std::chrono::seconds(2);
} // namespace

Progress::Progress(QString what)
    : m_what(std::move(what))
    , m_terminal(Harbek::Helper::Console::errIsTerminal())
    , m_lastLine(std::chrono::steady_clock::now())
{ }

Progress::~Progress()
{
    clearBar();
}

void Progress::show(qint64 done, qint64 total, const QString &detail)
{
    const QString figures = QStringLiteral("%1 %2/%3").arg(m_what).arg(done).arg(total)
        + (detail.isEmpty() ? QString() : QStringLiteral("，") + detail);
    if (m_terminal) {
        const int filled = total > 0 ? int(kBarWidth * std::min(done, total) / total) : 0;
        const QString bar = QStringLiteral("\r[%1%2] ")
                                .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
            + figures + QStringLiteral("\x1b[K");
        if (m_barShown && bar == m_lastBar)
            return; // redrawn only when it changes
        Harbek::Helper::Console::err(bar);
        m_lastBar = bar;
        m_barShown = true;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastLine < kLineEvery)
        return;
    m_lastLine = now;
    Harbek::Helper::Console::err(figures + QLatin1Char('\n'));
}

void Progress::line(const QString &text)
{
    clearBar();
    Harbek::Helper::Console::err(text + QLatin1Char('\n'));
}

void Progress::clearBar()
{
    if (!m_barShown)
        return;
    Harbek::Helper::Console::err(QStringLiteral("\r\x1b[K"));
    m_barShown = false;
    m_lastBar.clear();
}

} // namespace Cli
