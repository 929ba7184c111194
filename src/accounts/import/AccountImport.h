#pragma once

#include <QList>
#include <QString>

#include <functional>

// One account of an import file: login name and plain password, exactly as written.
struct ImportedAccount
{
    QString userName;
    QString userPass;
    int line = 0; // where it stands in the file, from 1; 0 when it came from elsewhere
};

// A line of an import file that holds no account, and why.
struct SkippedLine
{
    int line = 0;
    QString reason;
};

// The account list files of the import command: one account a line, the login name and the
// password separated by FieldSeparator(). Any line break separates records (CRLF, LF or a
// lone CR), so a file written on Windows never leaves a carriage return on its passwords.
// Empty lines are dropped, a line without the separator or with an empty login name or
// password ("----", "name----") is skipped and counted, fields after the second are
// ignored, and nothing is trimmed.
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
    // without the separator, or with an empty login name or password.
    static QList<ImportedAccount> Parse(const QString &text, QList<SkippedLine> *skipped = nullptr);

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

    // Takes out of `records` every account whose login name is already stored for `webtype`
    // (in any group) or stands on an earlier line of the same list, and returns them in
    // order. Throws Harbek::Helper::SqlError when the stored accounts cannot be read.
    static QList<ImportedAccount> TakeDuplicates(QList<ImportedAccount> &records, const QString &webtype);
};
