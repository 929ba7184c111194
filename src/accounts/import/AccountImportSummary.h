#pragma once

#include "accounts/import/AccountImport.h"

#include <QList>
#include <QString>

// What one account import did, for the page's result dialog and the command line: the
// accounts stored, the lines that held none and why, the duplicates of accounts already
// stored (skipped unless duplicates were allowed), and the inserts that failed.
struct AccountImportSummary
{
    int stored = 0;
    QList<SkippedLine> skipped;
    QList<ImportedAccount> duplicates; // skipped as duplicates; empty when they were allowed
    QList<ImportedAccount> notStored;

    // The result in a few lines, listing up to `limit` line numbers of each kind.
    QString describe(int limit = 20) const;

    // What a file in which no line holds an account is told: the expected format with an
    // example.
    static QString formatHelp();
};
