#pragma once

#include "storage/CampaignStore.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <stop_token>

// What a campaign will do, before it starts or as it stands: the posts it adds, those it
// skips as published before, how many go each local day, and the last day at that pace.
struct CampaignPreview
{
    int members = 0; // accounts of its groups
    int unhealthy = 0; // of them, left out for their last check
    int articles = 0;
    int newPosts = 0; // to send, added by this planning
    int skipped = 0; // pairs published before, written skipped
    int unplaced = 0; // posts that do not fit before the end date
    QStringList skippedPairs; // "account\tarticle", at most 50
    QMap<QDate, int> perDay; // local day -> posts planned (this planning's and those planned before)
    QDate lastDay; // invalid when nothing is planned
    QString allUnhealthy; // not empty: every account is left out, and why
};

// Runs the campaigns' due posts: plans each active campaign (its rotation goes on, new
// members and articles join, overdue posts are spread over the next window again), then hands
// the posts due now to SendJob, one run per campaign, and moves on the posts of a site type
// that asked us to slow down. The clock is Helper::Clock, so tests move days in an instant.
// Call from one thread at a time; the database is GlobalConfig::dbConn of that thread.
class CampaignRunner final
{
public:
    struct Options
    {
        QString only; // a campaign's name; empty: every active one
        QTimeZone zone = QTimeZone::systemTimeZone(); // a campaign without a zone of its own
        std::uint64_t seed = 0;
        QString dataFolder;
        bool lanes = false;
        int batch = 200; // due posts handed over per run at most
    };
    struct Pass
    {
        int sent = 0, failed = 0, unknown = 0, skipped = 0;
        int handedOver = 0; // posts given to SendJob
        int pushed = 0; // due posts moved on for a daily limit or the spacing
        bool stopped = false;
        bool busy = false; // another job held the data folder's job lock: nothing was done
        bool ledgerFailed = false;
        QString error;
        QStringList notices; // campaigns that cannot send, and why
    };

    explicit CampaignRunner(Options options);

    // Overdue by more than this, a campaign's planned posts are placed again from now.
    static constexpr qint64 OverdueGraceSecs = 30 * 60;
    // `run` without `stay` ends when nothing is due within this.
    static constexpr qint64 IdleHorizonSecs = 3600;
    static constexpr qint64 BusyRetrySecs = 60;

    // With the data folder's job lock (JobLock; refused: `busy`, nothing done), plans, then
    // sends what is due now. Throws nothing; a ledger failure is in the result.
    Pass pass(const std::stop_token &stop);
    // Passes until nothing is due within IdleHorizonSecs (stay: until stopped, looking again
    // at least hourly), waiting on Helper::Clock between them; the lock is held during a pass
    // only, so one-off jobs go on between them. Without `stay`, a busy lock ends the run
    // (`busy`); with it, the pass is tried again after BusyRetrySecs. The passes' sums.
    Pass run(const std::stop_token &stop, bool stay);

    // Brings one campaign's plan up to date (and writes it), or works it out for `rules`
    // without writing anything (campaign 0: not stored yet). Throws Ledger::LedgerError.
    // `replaceAll`: every planned post is placed again from now (new rules), not only when
    // some are overdue.
    CampaignPreview plan(const CampaignStore::Campaign &campaign, bool write, bool replaceAll = false);
    // New rules for a stored campaign, and its planned posts placed again by them. Throws
    // Ledger::LedgerError.
    void changeRules(qint64 campaignId, const CampaignStore::Rules &rules);

    QTimeZone zoneOf(const CampaignStore::Rules &rules) const;
    std::optional<QDateTime> nextDue() const; // of the campaigns this runner runs

private:
    QList<CampaignStore::Campaign> campaigns() const;

    Options m_options;
    QSet<qint64> m_settled; // open posts already handed over for settling by this runner
};

// "计划任务 X：每天约 N 篇，预计 YYYY-MM-DD 发完；跳过 K 篇（已发布过）" and the like.
QStringList describePreview(const QString &name, const CampaignPreview &preview);
