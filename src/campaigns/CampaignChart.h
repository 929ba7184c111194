#pragma once

#include <QDate>
#include <QMap>
#include <QWidget>

// A campaign's days in one picture: for the last and the next 14 local days, a bar of the
// posts planned (outlined) and of the posts sent (filled), today marked. Painted by hand
// (QPainter), so it needs nothing beyond the widgets.
class CampaignChart final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DaysEachSide = 14;

    explicit CampaignChart(QWidget *parent = nullptr);

    // `planned` and `sent`: local day -> posts. `today` is the middle of the picture.
    void setDays(const QDate &today, const QMap<QDate, int> &planned, const QMap<QDate, int> &sent);
    QDate today() const { return m_today; }
    int plannedOn(const QDate &day) const { return m_planned.value(day); }
    int sentOn(const QDate &day) const { return m_sent.value(day); }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_today;
    QMap<QDate, int> m_planned;
    QMap<QDate, int> m_sent;
};
