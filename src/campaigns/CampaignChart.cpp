#include "campaigns/CampaignChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CampaignChart::CampaignChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("campaignChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CampaignChart::setDays(const QDate &today, const QMap<QDate, int> &planned, const QMap<QDate, int> &sent)
{
    m_today = today;
    m_planned = planned;
    m_sent = sent;
    update();
}

QSize CampaignChart::minimumSizeHint() const
{
    return { 2 * DaysEachSide * 6, fontMetrics().height() * 3 + 24 };
}

QSize CampaignChart::sizeHint() const
{
    return { 2 * DaysEachSide * 14, fontMetrics().height() * 5 + 60 };
}

void CampaignChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const QString legend = QStringLiteral("每天发布篇数（前后 %1 天）：").arg(DaysEachSide);
    const QString plannedWord = QStringLiteral("计划");
    const QString sentWord = QStringLiteral("已发");
    const QColor plannedColor = palette().color(QPalette::Highlight);
    const QColor sentColor = palette().color(QPalette::Highlight).darker(140);
    int x = 6;
    p.setPen(palette().color(QPalette::Text));
    p.drawText(x, line, legend);
    x += fm.horizontalAdvance(legend) + 6;
    p.setPen(plannedColor);
    p.drawRect(x, line - fm.ascent() + 2, 10, fm.ascent() - 3);
    x += 14;
    p.setPen(palette().color(QPalette::Text));
    p.drawText(x, line, plannedWord);
    x += fm.horizontalAdvance(plannedWord) + 10;
    p.fillRect(x, line - fm.ascent() + 2, 10, fm.ascent() - 3, sentColor);
    x += 14;
    p.drawText(x, line, sentWord);
    if (!m_today.isValid())
        return;

    const int days = 2 * DaysEachSide + 1;
    const QRect plot(6, line + 8, width() - 12, height() - 2 * line - 14);
    if (plot.height() < 4 || plot.width() < days)
        return;
    int top = 1;
    for (int d = -DaysEachSide; d <= DaysEachSide; ++d) {
        const QDate day = m_today.addDays(d);
        top = std::max({ top, m_planned.value(day), m_sent.value(day) });
    }
    const double slot = double(plot.width()) / days;
    const auto heightOf = [&](int n) { return int(double(plot.height()) * n / top); };
    for (int i = 0; i < days; ++i) {
        const QDate day = m_today.addDays(i - DaysEachSide);
        const int left = plot.left() + int(i * slot);
        const int w = std::max(2, int(slot) - 2);
        if (day == m_today)
            p.fillRect(left - 1, plot.top(), int(slot), plot.height(), palette().color(QPalette::AlternateBase));
        if (const int sent = m_sent.value(day); sent > 0)
            p.fillRect(left, plot.bottom() - heightOf(sent), w, heightOf(sent), sentColor);
        if (const int planned = m_planned.value(day); planned > 0) {
            p.setPen(plannedColor);
            p.drawRect(left, plot.bottom() - heightOf(planned), w - 1, heightOf(planned));
        }
    }
    p.setPen(palette().color(QPalette::Text));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    const QString first = m_today.addDays(-DaysEachSide).toString(QStringLiteral("M-d"));
    const QString middle = QStringLiteral("今天");
    const QString last = m_today.addDays(DaysEachSide).toString(QStringLiteral("M-d"));
    const int baseline = plot.bottom() + line;
    p.drawText(plot.left(), baseline, first);
    p.drawText(plot.left() + int(DaysEachSide * slot + slot / 2) - fm.horizontalAdvance(middle) / 2, baseline, middle);
    p.drawText(plot.right() - fm.horizontalAdvance(last), baseline, last);
    p.drawText(plot.left() + 2, plot.top() + fm.ascent(), QString::number(top));
}
