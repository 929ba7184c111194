/*
 * Keeps the synonym table as a text file and turns such text into word groups. Reading falls back
 * to the built-in text when the file is missing or cannot be opened, so callers get a usable table
 * even from a folder that cannot be written. Reading and saving pass text through unchecked;
 * malformed lines are dealt with only in parse.
 */
#include "sdk/Helper/SynonymTable.h"

#include "sdk/Helper/SynonymDefaults.h"
#include "sdk/Log/ReLog.h"

#include <QFile>
#include <QSaveFile>

namespace Harbek::Helper {

QString SynonymTable::filePath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/synonyms.txt");
}

const QString &SynonymTable::defaultText()
{
    return SynonymDefaults::text();
}

QString SynonymTable::readOrCreate(const QString &dataFolder)
{
    const QString path = filePath(dataFolder);
    QFile file(path);
    if (!file.exists()) {
        QString error;
        // A failed save is only logged: the default text is returned either way, and the next call
        // tries again while the file is still missing.
        if (!save(dataFolder, defaultText(), &error))
            Log::ReLog::Put(
                QStringLiteral("同义词表无法写入，本次使用内置词表：%1").arg(error), QStringLiteral("同义词"));
        return defaultText();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Log::ReLog::Put(QStringLiteral("同义词表无法读取，本次使用内置词表：%1（%2）").arg(path, file.errorString()),
            QStringLiteral("同义词"));
        return defaultText();
    }
    return QString::fromUtf8(file.readAll());
}

bool SynonymTable::save(const QString &dataFolder, const QString &text, QString *error)
{
    const QString path = filePath(dataFolder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1：%2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = text.toUtf8();
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure before that
    // leaves the earlier table as it was.
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1：%2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

QList<QStringList> SynonymTable::parse(const QString &text)
{
    QList<QStringList> groups;
    QStringView rest(text);
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.mid(1);
    for (QStringView line : rest.tokenize(u'\n')) {
        QStringList words;
        qsizetype from = 0;
        // Runs one step past the end so that the last word, which no comma follows, is taken too.
        // "a,,b" gives "a" and "b"; trimming also removes the '\r' of a Windows line end.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != u',' && line[i] != u'\uFF0C')
                continue;
            const QStringView word = line.mid(from, i - from).trimmed();
            if (!word.isEmpty())
                words.append(word.toString());
            from = i + 1;
        }
        if (words.size() >= 2)
            groups.append(words);
    }
    return groups;
}

} // namespace Harbek::Helper
