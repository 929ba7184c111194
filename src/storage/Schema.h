#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// The database's tables, versioned with PRAGMA user_version. Each version adds one ordered
// upgrade step; ensure() creates a missing file, runs every step the file has not had in one
// transaction (a failure leaves the file as it was), and proves the file can be written.
//
// Version 1: the five tables (a file without a version that has them is version 0 and only
// gains what is missing). Version 2: the send ledger (jobs, posts) and the account and job
// of each urls row. Version 3: each account's health. Version 4: the publication record of
// every (account, article) pair, and the article of each urls row a job wrote. Version 5:
// each account's own proxy (its URL without the password, and the password sealed). Version 6:
// campaigns and the due time of their posts. Version 7: the posts' index by pair dropped (no
// statement reads it; it only cost a write at every change of a post's state).
namespace Schema {

constexpr int CurrentVersion = 7;

// A database written by a newer program: its tables may mean things this one does not know.
class NewerDatabase final : public std::runtime_error
{
public:
    NewerDatabase(int version)
        : std::runtime_error("database schema version is newer than this program")
        , m_version(version)
    { }
    int version() const { return m_version; }

private:
    int m_version;
};

// Throws Harbek::Helper::SqlError when the file cannot be opened, is not a database (a file
// that is not a database is left untouched) or cannot be written (SQLITE_READONLY and kin);
// NewerDatabase when its version is above CurrentVersion (nothing is changed).
void ensure(const QString &connection);

// The version the file carries (0 for none).
int version(const QString &connection);

// Creates the tables exactly as version `version` (1 to CurrentVersion) left them, in an
// empty database, in one transaction; ensure() then takes them on to CurrentVersion.
// Throws std::invalid_argument for another version, SqlError when a statement fails.
void create(const QString &connection, int version);

// What a database holds besides its rows, one line for every table, view, index and trigger,
// every column (name, declared type, NOT NULL, default, key, hidden or generated), foreign
// key and indexed column, in a fixed order: two databases give the same lines exactly when
// their schemas agree in all of that. Reading it runs nothing the file holds.
QStringList shape(const QString &connection);
} // namespace Schema
