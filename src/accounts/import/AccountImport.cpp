#include "accounts/import/AccountImport.h"

#include "articles/import/ArticleImport.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "storage/SqlHelper.h"

#include <QSet>
#include <QStringView>

#include <algorithm>

namespace {

// Raised inside a batch for a record that stored nothing, so the batch is done again record
// by record and the others are kept.
struct RecordNotStored
{
};

bool insertOne(const ImportedAccount &record, const QString &groupid, const QString &webtype)
{
    if (record.proxy.isEmpty())
        return SqlHelper::addAccount(record.userName, record.userPass, groupid, webtype) > 0;
    // Parse has read it already; what the table keeps is the URL without its password.
    const Harbek::WebSubmit::ProxySetting proxy = Harbek::WebSubmit::AccountProxy::parse(record.proxy);
    return SqlHelper::addAccount(record.userName, record.userPass, groupid, webtype,
               Harbek::WebSubmit::AccountProxy::storedText(proxy), proxy.password)
        > 0;
}

} // namespace

const QString &AccountImport::FieldSeparator()
{
    static const QString separator = QStringLiteral("----");
    return separator;
}

QList<ImportedAccount> AccountImport::Parse(const QString &text, QList<SkippedLine> *skipped, int *lines)
{
    int lineNumber = 0;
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
        ++lineNumber;
        // CRLF is one break; any other CR or LF is a break of its own.
        start = end + ((end + 1 < size && all[end] == u'\r' && all[end + 1] == u'\n') ? 2 : 1);
        if (line.isEmpty())
            continue;
        const qsizetype first = line.indexOf(separator);
        if (first < 0) {
            if (skipped)
                skipped->append({ lineNumber, QStringLiteral("没有分隔符“%1”").arg(separator) });
            continue;
        }
        const QStringView rest = line.sliced(first + separator.size());
        const qsizetype second = rest.indexOf(separator);
        const QStringView password = second < 0 ? rest : rest.first(second);
        // An account needs both: an empty name or password would be stored as one.
        if (first == 0 || password.isEmpty()) {
            if (skipped)
                skipped->append({ lineNumber, first == 0 ? QStringLiteral("账号为空") : QStringLiteral("密码为空") });
            continue;
        }
        QString proxy;
        if (second >= 0) {
            const QStringView after = rest.sliced(second + separator.size());
            const qsizetype third = after.indexOf(separator);
            proxy = (third < 0 ? after : after.first(third)).trimmed().toString();
            // A third field that names no proxy scheme is ignored, as before proxies: files
            // made for other tools carry notes there.
            QString why;
            if (!Harbek::WebSubmit::AccountProxy::looksLikeProxy(proxy))
                proxy.clear();
            else if (!Harbek::WebSubmit::AccountProxy::isValid(proxy, &why)) {
                if (skipped)
                    skipped->append({ lineNumber, why });
                continue;
            }
        }
        records.append({ line.first(first).toString(), password.toString(), lineNumber, proxy });
    }
    if (lines)
        *lines = lineNumber;
    return records;
}

QString AccountImport::ReadFile(const QString &path)
{
    return ArticleImport::ReadDocument(path);
}

int AccountImport::Store(const QList<ImportedAccount> &records, const QString &groupid, const QString &webtype,
    const std::function<void(int)> &progress, QList<ImportedAccount> *notStored)
{
    return StoreAll(
        records, groupid, webtype,
        [&progress](int done) {
            if (progress)
                progress(done);
            return true;
        },
        notStored)
        .stored;
}

AccountImport::Outcome AccountImport::StoreAll(const QList<ImportedAccount> &records, const QString &groupid,
    const QString &webtype, const std::function<bool(int)> &progress, QList<ImportedAccount> *notStored)
{
    Outcome outcome;
    const qsizetype total = records.size();
    // The import ends early: the records from `from` on were not stored.
    const auto endAt = [&](qsizetype from) {
        if (notStored) {
            for (qsizetype i = from; i < total; ++i)
                notStored->append(records.at(i));
        }
        return outcome;
    };
    for (qsizetype from = 0; from < total; from += BatchSize) {
        const qsizetype to = std::min<qsizetype>(total, from + BatchSize);
        int inBatch = 0;
        bool redo = false;
        try {
            SqlHelper::inTransaction([&] {
                for (qsizetype i = from; i < to; ++i) {
                    if (!insertOne(records.at(i), groupid, webtype))
                        throw RecordNotStored {};
                    ++inBatch;
                }
            });
            outcome.stored += inBatch;
        } catch (const Harbek::Helper::SqlError &e) {
            // A lock that outlasted the busy timeout would make every record wait it out
            // again: the import ends here. Other failures of the database (a full disk) are
            // met record by record below, so that what still fits is stored.
            if (e.isLock()) {
                outcome.failure = QString::fromUtf8(e.what());
                return endAt(from);
            }
            redo = true;
        } catch (...) {
            redo = true;
        }
        if (redo) {
            // Rolled back whole; now each record commits on its own and a failing one is
            // passed over, unless the database itself refuses to go on.
            for (qsizetype i = from; i < to; ++i) {
                bool ok = false;
                try {
                    ok = insertOne(records.at(i), groupid, webtype);
                } catch (const Harbek::Helper::SqlError &e) {
                    if (e.isOfDatabase()) {
                        outcome.failure = QString::fromUtf8(e.what());
                        return endAt(i);
                    }
                } catch (...) { }
                if (ok)
                    ++outcome.stored;
                else if (notStored)
                    notStored->append(records.at(i));
            }
        }
        if (progress && !progress(int(to)) && to < total) {
            outcome.cancelled = true;
            return endAt(to);
        }
    }
    return outcome;
}

QList<ImportedAccount> AccountImport::TakeDuplicates(QList<ImportedAccount> &records, const QString &webtype)
{
    QStringList names;
    names.reserve(records.size());
    for (const ImportedAccount &record : std::as_const(records))
        names.append(record.userName);
    // Only the file's own names are looked up: the set holds those already stored, then
    // every name kept, so a later line with a kept name is a duplicate too.
    QSet<QString> seen = SqlHelper::storedAccountNames(names, webtype);
    QList<ImportedAccount> kept;
    QList<ImportedAccount> duplicates;
    kept.reserve(records.size());
    for (ImportedAccount &record : records) {
        if (seen.contains(record.userName)) {
            duplicates.append(std::move(record));
            continue;
        }
        seen.insert(record.userName);
        kept.append(std::move(record));
    }
    records = std::move(kept);
    return duplicates;
}
