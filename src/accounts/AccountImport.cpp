/*
 * Reads accounts out of plain text, one per line, and inserts them into the accounts table. Parse
 * only splits text and touches no database; Store takes such records and gives them all the same
 * group and site type. Store works in batches, each in one transaction, and falls back to one
 * insert per record when a batch fails, so one bad record does not cost its neighbours. Passwords
 * stay as read in the records and are sealed at the moment of insertion.
 */
#include "accounts/AccountImport.h"

#include "articles/TextImport.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"

#include <QStringView>

#include <algorithm>

using Harbek::Helper::SQLiteHelper;

namespace {

// Raised inside a batch for a record that stored nothing, so the batch is done again record
// by record and the others are kept.
struct RecordNotStored
{
};

// True only when the insert reports at least one affected row; a database error may also come out
// as an exception, so callers handle both.
bool insertOne(const ImportedAccount &record, const QVariant &group, const QString &webtype)
{
    return SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount,
               { record.userName, SqlHelper::sealPassword(record.userPass), group, webtype })
        > 0;
}

} // namespace

const QString &AccountImport::FieldSeparator()
{
    static const QString separator = QStringLiteral("----");
    return separator;
}

QList<ImportedAccount> AccountImport::Parse(const QString &text)
{
    QList<ImportedAccount> records;
    const QStringView all(text);
    const QString &separator = FieldSeparator();
    const qsizetype size = all.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        const QStringView line = all.sliced(start, end - start);
        // CRLF is one break; any other CR or LF is a break of its own.
        start = end + ((end + 1 < size && all[end] == u'\r' && all[end + 1] == u'\n') ? 2 : 1);
        if (line.isEmpty())
            continue;
        // Only the first two separators count: "bob----pw----note" gives "bob" and "pw". The
        // search runs from the left, so "a-----b" gives "a" and "-b". A line without a separator
        // is skipped.
        const qsizetype first = line.indexOf(separator);
        if (first < 0)
            continue;
        const QStringView rest = line.sliced(first + separator.size());
        const qsizetype second = rest.indexOf(separator);
        records.append({ line.first(first).toString(), (second < 0 ? rest : rest.first(second)).toString() });
    }
    return records;
}

QString AccountImport::ReadFile(const QString &path)
{
    return TextImport::ReadDocument(path);
}

int AccountImport::Store(const QList<ImportedAccount> &records, const QString &groupid, const QString &webtype,
    const std::function<void(int)> &progress)
{
    const QVariant group = SqlHelper::idValue(groupid);
    int stored = 0;
    const qsizetype total = records.size();
    for (qsizetype from = 0; from < total; from += BatchSize) {
        const qsizetype to = std::min<qsizetype>(total, from + BatchSize);
        int inBatch = 0;
        try {
            SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
                for (qsizetype i = from; i < to; ++i) {
                    // Throwing is what makes the transaction roll back; returning early would
                    // commit a partial batch.
                    if (!insertOne(records.at(i), group, webtype))
                        throw RecordNotStored {};
                    ++inBatch;
                }
            });
            // Reached only after the transaction succeeds, so a rolled-back batch adds nothing
            // here and its records are counted once, below.
            stored += inBatch;
        } catch (...) {
            // Rolled back whole; now each record commits on its own and a failing one is
            // passed over.
            for (qsizetype i = from; i < to; ++i) {
                try {
                    if (insertOne(records.at(i), group, webtype))
                        ++stored;
                } catch (...) { }
            }
        }
        // Reports records gone through, not records stored, and does so for failed batches too.
        if (progress)
            progress(int(to));
    }
    return stored;
}
