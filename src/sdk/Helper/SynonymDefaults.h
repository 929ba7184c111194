#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Harbek::Helper {

// The built-in word-replacement table: common Chinese and English word groups, kept in
// SynonymDefaults.txt (its format is described at its top) and compiled into the program
// as a resource. It seeds the operator's `synonyms.txt` on first use.
struct SynonymDefaults final
{
    // The table in the format of `synonyms.txt`: one group a line, its words joined by ','.
    // Read from the resource on first use; safe to call from any thread.
    static const QString &text();
    // The groups of a text in the data file's format. A malformed line (one word, an empty
    // word, a space around a word, a full-width comma, a one-character Chinese word, a word
    // already listed) gives nothing, with `error` naming the line and what is wrong with it.
    static std::optional<QList<QStringList>> parse(const QByteArray &data, QString *error = nullptr);
};

} // namespace Harbek::Helper
