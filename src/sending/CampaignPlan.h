#pragma once

#include "storage/CampaignStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimeZone>

#include <cstdint>
#include <functional>

// The two halves of planning a campaign, with no database in them so that they can be
// measured and tested alone: which account gets which article (the rotation), and when each
// post may go (the placement).
namespace CampaignPlan {

// One new post of the rotation, by place in the members and the articles.
struct Pick
{
    qsizetype member = 0;
    qsizetype article = 0;
};

struct Rotation
{
    QList<Pick> picks; // article by article, in the articles' order
    qint64 cursor = 0; // the id of the member that got the last pick (unchanged when none)
};

// Gives each article as many more members as it lacks: `perArticle` in all (0: every member),
// counting the posts it has (`have`, by article id). The members are taken in id order from
// the first one after `cursor` (an id; members that joined since take their place by id),
// round and round, passing over those for which `hasPair(member id, article id)` holds.
Rotation rotate(const QList<CampaignStore::Member> &members, const QList<CampaignStore::ArticleRef> &articles,
    const QHash<qint64, int> &have, int perArticle, qint64 cursor,
    const std::function<bool(qint64 userId, qint64 articleId)> &hasPair);

// Finds due times that keep the rules: inside the day's window in the campaign's time zone
// (local time, daylight-saving changes included), no more than the per-account and per-site-
// type posts of a local day, an account's posts apart by the spacing drawn within its spread,
// and a site type's posts spread over the window (its limit shares the window out). What is
// occupied already (posts made, or planned elsewhere) is told first with occupy().
class Placer final
{
public:
    Placer(const CampaignStore::Rules &rules, const QTimeZone &zone, std::uint64_t seed);

    // A post of `userId` on `webType` made or planned at `at`: it counts for its local day,
    // and the account's next one keeps the spacing after it.
    void occupy(qint64 userId, const QString &webType, const QDateTime &at);
    // The first time at or after `earliest` (and the campaign's start) that keeps every rule;
    // counted as occupied. Invalid when none is left before the campaign's end. `key` makes
    // the spacing's draw (the post's own, so a plan drawn again gives the same spread).
    QDateTime place(qint64 userId, const QString &webType, const QDateTime &earliest, std::uint64_t key);

    // The local day of a time, and the window of a local day, in UTC.
    QDate dayOf(const QDateTime &t) const;
    QDateTime windowStart(const QDate &day) const;
    QDateTime windowEnd(const QDate &day) const;

private:
    std::chrono::milliseconds spacing(std::uint64_t key) const;

    CampaignStore::Rules m_rules;
    QTimeZone m_zone;
    std::uint64_t m_seed;
    qint64 m_typeGapMs = 0;
    QHash<quint64, int> m_userDay; // (account, julian day)
    QHash<QString, QHash<qint64, int>> m_typeDay; // site type -> julian day -> posts
    QHash<qint64, QDateTime> m_userNext;
    QHash<QString, QDateTime> m_typeNext;
};

} // namespace CampaignPlan
