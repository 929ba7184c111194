#pragma once

#include <QString>
#include <QStringList>

namespace Harbek::Helper {

// The word-replacement table: `synonyms.txt` in the data folder, UTF-8, one group of
// interchangeable words a line, separated by commas (ASCII or full-width). Written from
// the built-in default on first use; from then on it is the operator's to edit.
struct SynonymTable final
{
    static QString filePath(const QString &dataFolder);
    // The built-in default: common Chinese and English word groups.
    static const QString &defaultText();
    // The table's text, writing the default first when the file does not exist yet.
    static QString readOrCreate(const QString &dataFolder);
    // Saves the operator's text (atomically); false with `error` set when it cannot be written.
    static bool save(const QString &dataFolder, const QString &text, QString *error = nullptr);
    // The groups of a table text: blank lines and lines of fewer than two words are skipped,
    // words are trimmed, empty words dropped.
    static QList<QStringList> parse(const QString &text);
};

} // namespace Harbek::Helper
