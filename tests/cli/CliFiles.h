#pragma once

// What the command-line tests write for a command to read, and how they read one column of
// a command's table.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The values of column `index` of `rows`, joined with '|'.
inline QString column(const QList<QStringList> &rows, int index)
{
    QStringList values;
    for (const QStringList &row : rows)
        values.append(row.value(index));
    return values.join(QLatin1Char('|'));
}
