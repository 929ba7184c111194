#pragma once

#include "accounts/import/AccountImport.h"

#include <QList>
#include <QString>

// What one account import did, for the page's result dialog and the command line: the
// accounts stored, the lines that held none and why, the duplicates of accounts already
// stored (skipped unless duplicates were allowed), and the inserts that failed.
struct AccountImportSummary
{
    int lines = 0; // of the file, empty ones included
    int records = 0; // lines that hold an account, duplicates included
    int stored = 0;
    QList<SkippedLine> skipped;
    QList<ImportedAccount> duplicates; // skipped as duplicates; empty when they were allowed
    QList<ImportedAccount> notStored;

    // The result in a few lines, listing up to `limit` line numbers of each kind.
    QString describe(int limit = 20) const;
    // The result in one log line, with the counts describe() gives: the file's lines and
    // records, the accounts stored, the lines and duplicates skipped, the inserts that failed.
    QString logLine(const QString &path) const;

    // What a file in which no line holds an account is told: the expected format with an
    // example.
    static QString formatHelp();
};
