#include "sending/CampaignPlan.h"

#include <algorithm>

namespace CampaignPlan {

namespace {

quint64 userDayKey(qint64 userId, qint64 julianDay)
{
    return (quint64(userId) << 24) ^ quint64(julianDay);
}

// splitmix64: a well-mixed draw from a key, the same on every machine.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

Rotation rotate(const QList<CampaignStore::Member> &members, const QList<CampaignStore::ArticleRef> &articles,
    const QHash<qint64, int> &have, int perArticle, qint64 cursor,
    const std::function<bool(qint64 userId, qint64 articleId)> &hasPair)
{
    Rotation rotation;
    rotation.cursor = cursor;
    const qsizetype n = members.size();
    if (n == 0)
        return rotation;
    // The first member after the cursor, by id (the members come in id order).
    qsizetype position = std::upper_bound(members.begin(), members.end(), cursor,
                             [](qint64 id, const CampaignStore::Member &m) { return id < m.id; })
        - members.begin();
    for (qsizetype a = 0; a < articles.size(); ++a) {
        const qint64 articleId = articles[a].id;
        const qsizetype want = perArticle <= 0 ? n : std::min<qsizetype>(perArticle, n);
        qsizetype need = want - have.value(articleId, 0);
        for (qsizetype looked = 0; need > 0 && looked < n; ++looked) {
            if (position >= n)
                position = 0;
            const qsizetype m = position++;
            if (hasPair && hasPair(members[m].id, articleId))
                continue;
            rotation.picks.append({ m, a });
            rotation.cursor = members[m].id;
            --need;
        }
    }
    return rotation;
}

Placer::Placer(const CampaignStore::Rules &rules, const QTimeZone &zone, std::uint64_t seed)
    : m_rules(rules)
    , m_zone(zone)
    , m_seed(seed)
{
    if (m_rules.perTypeDay > 0)
        m_typeGapMs = qint64(m_rules.windowEnd - m_rules.windowStart) * 60'000 / m_rules.perTypeDay;
}

QDate Placer::dayOf(const QDateTime &t) const
{
    return t.toTimeZone(m_zone).date();
}

QDateTime Placer::windowStart(const QDate &day) const
{
    // A start that falls into the hour skipped by a change to summer time is taken as the
    // first moment after it (Qt moves such a local time forward).
    return QDateTime(day, QTime(m_rules.windowStart / 60, m_rules.windowStart % 60), m_zone).toUTC();
}

QDateTime Placer::windowEnd(const QDate &day) const
{
    if (m_rules.windowEnd >= 24 * 60)
        return QDateTime(day.addDays(1), QTime(0, 0), m_zone).toUTC();
    return QDateTime(day, QTime(m_rules.windowEnd / 60, m_rules.windowEnd % 60), m_zone).toUTC();
}

std::chrono::milliseconds Placer::spacing(std::uint64_t key) const
{
    const qint64 nominal = qint64(m_rules.spacingMinutes) * 60'000;
    if (nominal == 0 || m_rules.spreadPercent == 0)
        return std::chrono::milliseconds(nominal);
    // Uniform in [-spread, +spread] of the nominal spacing.
    const double unit = double(mix(m_seed ^ mix(key)) >> 11) / double(1ULL << 53); // [0, 1)
    const double factor = 1.0 + (unit * 2.0 - 1.0) * m_rules.spreadPercent / 100.0;
    return std::chrono::milliseconds(qint64(double(nominal) * factor));
}

void Placer::occupy(qint64 userId, const QString &webType, const QDateTime &at)
{
    const qint64 day = dayOf(at).toJulianDay();
    ++m_userDay[userDayKey(userId, day)];
    ++m_typeDay[webType][day];
    const QDateTime next = at.addMSecs(qint64(m_rules.spacingMinutes) * 60'000);
    QDateTime &user = m_userNext[userId];
    if (!user.isValid() || next > user)
        user = next;
    if (m_typeGapMs > 0) {
        QDateTime &type = m_typeNext[webType];
        const QDateTime t = at.addMSecs(m_typeGapMs);
        if (!type.isValid() || t > type)
            type = t;
    }
}

QDateTime Placer::place(qint64 userId, const QString &webType, const QDateTime &earliest, std::uint64_t key)
{
    QDateTime t = earliest.toUTC();
    const QDateTime first = windowStart(m_rules.start);
    if (t < first)
        t = first;
    if (const QDateTime user = m_userNext.value(userId); user.isValid() && user > t)
        t = user;
    QHash<qint64, int> &typeDays = m_typeDay[webType];
    // Each turn either settles on t or moves it on to a later moment, a later day at the least
    // every other turn; the bound keeps a rule set that can never be met from spinning.
    for (int turn = 0; turn < 4 * 366 * 4; ++turn) {
        const QDate day = dayOf(t);
        if (m_rules.end.isValid() && day > m_rules.end)
            return QDateTime();
        const QDateTime open = windowStart(day);
        const QDateTime close = windowEnd(day);
        if (t < open) {
            t = open;
            continue;
        }
        const qint64 jd = day.toJulianDay();
        const bool userFull
            = m_rules.perAccountDay > 0 && m_userDay.value(userDayKey(userId, jd)) >= m_rules.perAccountDay;
        const bool typeFull = m_rules.perTypeDay > 0 && typeDays.value(jd) >= m_rules.perTypeDay;
        if (t >= close || userFull || typeFull) {
            t = windowStart(day.addDays(1));
            continue;
        }
        if (const QDateTime type = m_typeNext.value(webType); type.isValid() && type > t) {
            t = type;
            continue;
        }
        ++m_userDay[userDayKey(userId, jd)];
        ++typeDays[jd];
        m_userNext[userId] = t.addMSecs(spacing(key).count());
        if (m_typeGapMs > 0)
            m_typeNext[webType] = t.addMSecs(m_typeGapMs);
        return t;
    }
    return QDateTime();
}

} // namespace CampaignPlan
