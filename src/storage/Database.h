#pragma once

#include <QString>

// The program's database: the SQLite file, and the connection text every statement of storage
// runs on (each thread opens its own connection to it on first use). The program hands it to
// storage at start-up and whenever the data folder changes (GlobalConfig::setDataFolder);
// until then there is none and every statement fails as on a missing file.
//
// The current database is replaced only while no other thread uses storage (start-up, a
// test between its cases); any thread reads it.
class Database final
{
public:
    Database() = default;
    explicit Database(const QString &file);

    const QString &file() const { return m_file; }
    const QString &connection() const { return m_connection; }

    // The database storage works on.
    static const Database &current();
    static void setCurrent(const Database &database);

    // Makes the file ready for the program: creates it with its tables when missing, takes an
    // older one to the current schema, and proves it can be written. False with one message
    // for the operator otherwise (the detail goes to the log); a file that is not a database,
    // or was written by a newer program, is left untouched.
    bool prepare(QString *message) const;

    // Closes the calling thread's connections: a thread that ends, shutdown, a caller that
    // is about to move, remove or lock the file.
    static void closeThreadConnections();

private:
    QString m_file;
    QString m_connection;
};
