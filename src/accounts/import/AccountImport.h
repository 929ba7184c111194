#pragma once

#include <QList>
#include <QString>

#include <functional>

// One account of an import file: login name and plain password, exactly as written, and
// the account's own proxy (the optional third field) as a whole URL, empty for none.
struct ImportedAccount
{
    QString userName;
    QString userPass;
    int line = 0; // where it stands in the file, from 1; 0 when it came from elsewhere
    QString proxy = QString();
};

// A line of an import file that holds no account, and why.
struct SkippedLine
{
    int line = 0;
    QString reason;
};

// The account list files of the import command: one account a line, the login name and the
// password separated by FieldSeparator(), optionally followed by a third field, the
// account's proxy (`账号----密码----socks5h://user:pass@host:1080`, see AccountProxy). Any
// line break separates records (CRLF, LF or a lone CR), so a file written on Windows never
// leaves a carriage return on its passwords. Empty lines are dropped; a line without the
// separator, with an empty login name or password ("----", "name----"), or with a third
// field that begins like a proxy URL (AccountProxy::looksLikeProxy) and is none is skipped
// and counted; a third field that does not begin so is ignored, as are fields after the
// third; nothing is trimmed but the proxy.
class AccountImport final
{
public:
    AccountImport() = delete;

    static const QString &FieldSeparator();
    // Records are stored in transactions of up to this many; each record is its own insert.
    static constexpr int BatchSize = 1000;
    // Above this many records the page shows a progress dialog.
    static constexpr int ProgressThreshold = 5000;

    // `skipped`, when given, receives every non-empty line that holds no account: one
    // without the separator, or with an empty login name or password. `lines`, when given,
    // receives the number of lines of the text, empty ones included (a break at the very end
    // starts none).
    static QList<ImportedAccount> Parse(
        const QString &text, QList<SkippedLine> *skipped = nullptr, int *lines = nullptr);

    // The text of an account list file: a byte-order mark names its encoding, else valid
    // UTF-8 is read as UTF-8 and anything else as GB18030. Throws TextImportError with the
    // reason when the file cannot be read or decoded.
    static QString ReadFile(const QString &path);

    // Inserts the records, in order, into one group and site type; returns how many were
    // stored. A record whose insert fails is skipped and the others are kept: a batch in
    // which anything fails is rolled back and done again one record at a time. `progress`
    // is told the number of records handled after every batch; `notStored`, when given,
    // receives every record whose insert failed.
    static int Store(const QList<ImportedAccount> &records, const QString &groupid, const QString &webtype,
        const std::function<void(int done)> &progress = {}, QList<ImportedAccount> *notStored = nullptr);

    // What an import stored, and why it ended early, if it did.
    struct Outcome
    {
        int stored = 0;
        bool cancelled = false; // `progress` answered false: ended after that batch
        // Not empty when the database refused to go on (locked by another program beyond
        // the busy timeout, the disk full, the file read-only): the import ended at once,
        // with whole committed batches (and records) stored and nothing half-written.
        QString failure;
    };
    // Store, with a way out: `progress` is told the number of records handled after every
    // batch and answers whether to go on. A failure of the database itself ends the import
    // once, instead of every record meeting it again: a lock at the failed batch (each
    // record would wait out the busy timeout), a full disk at the first record that no
    // longer fits. `notStored` receives every record not stored, those never tried after
    // such an end included.
    static Outcome StoreAll(const QList<ImportedAccount> &records, const QString &groupid, const QString &webtype,
        const std::function<bool(int done)> &progress, QList<ImportedAccount> *notStored = nullptr);

    // Takes out of `records` every account whose login name is already stored for `webtype`
    // (in any group) or stands on an earlier line of the same list, and returns them in
    // order. Throws Harbek::Helper::SqlError when the stored accounts cannot be read.
    static QList<ImportedAccount> TakeDuplicates(QList<ImportedAccount> &records, const QString &webtype);
};
