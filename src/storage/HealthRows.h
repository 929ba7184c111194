#pragma once

#include "sdk/WebSubmit/AccountHealth.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// What the last check of an account found, as the accounts table keeps it (health,
// health_reason, health_checked). Everything runs on the calling thread's connection and
// throws Harbek::Helper::SqlError when the database cannot be written or read.
class HealthRows final
{
public:
    struct Entry
    {
        qint64 userid = 0;
        Harbek::WebSubmit::AccountHealth health;
        QDateTime checked; // UTC
    };

    HealthRows() = delete;

    // Writes every entry in one transaction (a check run hands them over in batches, so the
    // file is written once per batch, not once per account). Ids with no account change
    // nothing. Returns the rows changed.
    static int save(const QList<Entry> &entries);
    // The last check of each of these ids that has been checked; accounts never checked,
    // or whose stored name is none of AccountHealth's, are not in the answer.
    static QHash<qint64, Entry> read(const std::vector<qint64> &userids);
    // The account is unchecked again (health, reason and time cleared): what the last check
    // found was about credentials it no longer has. Returns the rows changed.
    static int forget(qint64 userid);

    // The stored text of a time, and back (UTC, ISO 8601 with seconds).
    static QString timeText(const QDateTime &utc);
    static QDateTime timeFromText(const QString &text);
};
