// The log with a day file that cannot be opened: every line still reaches the views (the
// window's log pane), with one warning line for the whole stretch rather than one per line;
// once the folder can be written again the day file is used, and a later failure is said
// again.

#include "sdk/Log/ReLog.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

#include <thread>
#include <vector>

using Harbek::Log::ReLog;

namespace {

const QString WarningLabel = QStringLiteral("日志");

QString dayFile(const TempDataFolder &folder)
{
    return folder.file(
        QStringLiteral("logs/postloom-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
}

// `logs` in the data folder made a plain file, so no day file can be made in it.
bool blockLogs(const TempDataFolder &folder)
{
    const QString logs = folder.file(QStringLiteral("logs"));
    if (!QDir(logs).removeRecursively())
        return false;
    QFile file(logs);
    return file.open(QIODevice::WriteOnly);
}

// What a view received, as the log pane receives it: queued to its own thread.
struct View
{
    QObject receiver;
    QList<std::pair<QString, QString>> lines; // label, line

    View()
    {
        QObject::connect(
            ReLog::instance(), &ReLog::lineAdded, &receiver,
            [this](const QDateTime &, const QString &label, const QString &line, qint64) {
                lines.append({ label, line });
            },
            Qt::QueuedConnection);
    }

    QStringList warnings() const
    {
        QStringList found;
        for (const auto &[label, line] : lines) {
            if (label == WarningLabel)
                found << line;
        }
        return found;
    }
};

} // namespace

class LogFolderTest final : public QObject
{
    Q_OBJECT

private slots:
    void unwritableDayFileIsSaidOnce()
    {
        TempDataFolder folder(false);
        QVERIFY(blockLogs(folder));
        View view;
        constexpr int Threads = 3;
        constexpr int Lines = 40;
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < Threads; ++t)
                threads.emplace_back([t] {
                    for (int i = 0; i < Lines; ++i)
                        ReLog::Put(QStringLiteral("第%1行").arg(i), QStringLiteral("线程%1").arg(t));
                });
        }
        QTRY_COMPARE(view.lines.size(), Threads * Lines + 1);
        QCOMPARE(view.warnings().size(), 1);
        QVERIFY2(view.warnings().first().contains(QDir::toNativeSeparators(dayFile(folder))),
            qPrintable(view.warnings().first()));
        int inBacklog = 0;
        for (const ReLog::Entry &entry : ReLog::Backlog())
            inBacklog += entry.label == WarningLabel && entry.line == view.warnings().first() ? 1 : 0;
        QCOMPARE(inBacklog, 1);

        // The folder fixed: the day file is used from the next try on, without a word.
        QVERIFY(QFile::remove(folder.file(QStringLiteral("logs"))));
        ReLog::CloseFile();
        ReLog::Put(QStringLiteral("修好之后的行"), QStringLiteral("测试"));
        ReLog::Flush();
        QFile file(dayFile(folder));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("[测试] 修好之后的行")));
        QTRY_COMPARE(view.lines.size(), Threads * Lines + 2);
        QCOMPARE(view.warnings().size(), 1);

        // Broken again later: said again, once.
        ReLog::CloseFile();
        QVERIFY(blockLogs(folder));
        for (int i = 0; i < 5; ++i)
            ReLog::Put(QStringLiteral("又坏了之后的第%1行").arg(i), QStringLiteral("测试"));
        QTRY_COMPARE(view.lines.size(), Threads * Lines + 2 + 5 + 1);
        QCOMPARE(view.warnings().size(), 2);
    }
};

POSTLOOM_TEST(LogFolderTest)
#include "LogFolderTest.moc"
