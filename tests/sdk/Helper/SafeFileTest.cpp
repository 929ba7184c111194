// Reading and appending without following a symbolic link: what is refused, what is read,
// and that nothing is ever written through a link.

#include "sdk/Helper/SafeFile.h"
#include "support/FaultSupport.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Harbek::Helper::SafeFile;

namespace {

// Replaces whatever the file held. A failed check ends this helper only, and the calling test runs
// on, already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Looks at the entry itself, not at a link's target, and gives 0 when there is nothing to look at.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Returns a bool so that the caller can wrap it in QVERIFY and stop its own test when no pipe
// could be made.
bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

// Both tests are table driven: a row names in words what lies at the path, and the test body
// builds exactly that in fresh temporary folders before making the call. A new kind of obstacle
// therefore needs a row and a matching branch. A word without a branch does not fail by itself:
// readRegular would find nothing at the path, and openForAppend an empty, ready-made folder.
class SafeFileTest final : public QObject
{
    Q_OBJECT

private slots:
    void readRegular_data()
    {
        QTest::addColumn<QString>("what"); // what lies at the path read
        // -1 sets no limit. Any other value used here is the largest size still accepted.
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");
        // The enum travels as int, a type QTest can both carry between the two functions and print
        // on a mismatch.
        const auto refusal = [](SafeFile::Refusal r) { return int(r); };
        QTest::newRow("regular file") << QStringLiteral("file") << qint64(-1) << refusal(SafeFile::Refusal::None)
                                      << QByteArrayLiteral("hello") << qint64(5);
        QTest::newRow("at the limit") << QStringLiteral("file") << qint64(5) << refusal(SafeFile::Refusal::None)
                                      << QByteArrayLiteral("hello") << qint64(5);
        // The limit is inclusive: 5 bytes pass with a limit of 5 and are refused with 4. The
        // refusal hands back no bytes but still reports the real size, 5.
        QTest::newRow("a byte over the limit")
            << QStringLiteral("file") << qint64(4) << refusal(SafeFile::Refusal::TooLarge) << QByteArray() << qint64(5);
        QTest::newRow("link to a file") << QStringLiteral("link") << qint64(-1) << refusal(SafeFile::Refusal::SymLink)
                                        << QByteArray() << qint64(0);
        // A link is refused for being a link, before it matters whether its target exists. The
        // answer is therefore SymLink and not Unreadable.
        QTest::newRow("dangling link") << QStringLiteral("dangling") << qint64(-1)
                                       << refusal(SafeFile::Refusal::SymLink) << QByteArray() << qint64(0);
        QTest::newRow("folder") << QStringLiteral("folder") << qint64(-1) << refusal(SafeFile::Refusal::NotRegular)
                                << QByteArray() << qint64(0);
        // Opening a pipe for reading would wait for a writer: it is refused at once.
        QTest::newRow("named pipe") << QStringLiteral("pipe") << qint64(-1) << refusal(SafeFile::Refusal::NotRegular)
                                    << QByteArray() << qint64(0);
        QTest::newRow("missing") << QStringLiteral("missing") << qint64(-1) << refusal(SafeFile::Refusal::Unreadable)
                                 << QByteArray() << qint64(0);
        // A file whose size says 0 while reading it yields more (as a file still being
        // written does): read to the size it had, never further.
        QTest::newRow("more than its size")
            << QStringLiteral("proc") << qint64(-1) << refusal(SafeFile::Refusal::None) << QByteArray() << qint64(0);
    }
    void readRegular()
    {
        QFETCH(QString, what);
        QFETCH(qint64, maxBytes);
        QFETCH(int, refusal);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        const QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.txt"));
        writeFile(target, QByteArrayLiteral("hello"));
        // Nothing exists under this name yet. The "missing" row matches no branch below and so
        // reads a path that is not there.
        QString path = dir.filePath(QStringLiteral("read.txt"));
        if (what == QLatin1String("file"))
            path = target;
        else if (what == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else if (what == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.txt")), path));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (what == QLatin1String("pipe"))
            QVERIFY(makePipe(path));
        else if (what == QLatin1String("proc"))
            path = QStringLiteral("/proc/self/status");

        const SafeFile::Read read = SafeFile::readRegular(path, maxBytes);
        QCOMPARE(int(read.refusal), refusal);
        QCOMPARE(read.bytes, bytes);
        QCOMPARE(read.size, size);
        // An error text comes with Unreadable and with nothing else; the other refusals, like
        // success, leave it empty.
        QCOMPARE(read.error.isEmpty(), read.refusal != SafeFile::Refusal::Unreadable);
        QCOMPARE(FaultSupport::fileBytes(target), QByteArrayLiteral("hello")); // a link's target is never touched
    }

    void openForAppend_data()
    {
        QTest::addColumn<QString>("what"); // what lies where the folder or the file should be
        QTest::addColumn<int>("outcome");
        const auto outcome = [](SafeFile::Append a) { return int(a); };
        // An empty word means that neither the folder nor the file exists, so the call has to make
        // both.
        QTest::newRow("nothing yet") << QString() << outcome(SafeFile::Append::Opened);
        QTest::newRow("a file to append to") << QStringLiteral("file") << outcome(SafeFile::Append::Opened);
        QTest::newRow("folder is a link") << QStringLiteral("folder link") << outcome(SafeFile::Append::FolderIsLink);
        // A plain file in the folder's place gives the same outcome as a link there; callers
        // cannot tell the two apart by this value.
        QTest::newRow("folder is a file") << QStringLiteral("folder file") << outcome(SafeFile::Append::FolderIsLink);
        QTest::newRow("file is a link") << QStringLiteral("file link") << outcome(SafeFile::Append::FileIsLink);
        QTest::newRow("file is a dangling link") << QStringLiteral("dangling") << outcome(SafeFile::Append::FileIsLink);
        QTest::newRow("file is a folder") << QStringLiteral("file folder") << outcome(SafeFile::Append::NotRegular);
        QTest::newRow("file is a pipe") << QStringLiteral("pipe") << outcome(SafeFile::Append::NotRegular);
        // Only the last folder of the path is created. With its parent missing too, the call fails
        // instead of building the whole chain.
        QTest::newRow("no parent folder") << QStringLiteral("no parent") << outcome(SafeFile::Append::Failed);
    }
    void openForAppend()
    {
        QFETCH(QString, what);
        QFETCH(int, outcome);
        const QTemporaryDir dir;
        const QTemporaryDir elsewhere;
        // Stands for somebody else's file. It and its folder are compared at the end of every row,
        // whatever the outcome was.
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeFile(victim, QByteArrayLiteral("theirs\n"));
        QString folder = dir.filePath(QStringLiteral("logs"));
        const QString name = QStringLiteral("day.log");
        // Built from the usual folder and not updated when the "no parent" row moves folder
        // elsewhere; that row opens nothing, so the path is not used there.
        const QString file = folder + QLatin1Char('/') + name;
        if (what == QLatin1String("folder link")) {
            // If the folder link were followed, day.log would appear beside victim and the listing
            // at the end would show it.
            QVERIFY(QFile::link(elsewhere.path(), folder));
        } else if (what == QLatin1String("folder file")) {
            writeFile(folder, QByteArrayLiteral("x"));
        } else if (what == QLatin1String("no parent")) {
            folder = dir.filePath(QStringLiteral("missing/logs"));
        } else if (!what.isEmpty()) {
            // For the remaining words the folder is a proper one, so that only the entry at the
            // file's own place can decide the outcome.
            QVERIFY(QDir().mkpath(folder));
            if (what == QLatin1String("file"))
                writeFile(file, QByteArrayLiteral("before\n"));
            else if (what == QLatin1String("file link"))
                QVERIFY(QFile::link(victim, file));
            else if (what == QLatin1String("dangling"))
                QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("created")), file));
            else if (what == QLatin1String("file folder"))
                QVERIFY(QDir().mkpath(file));
            else if (what == QLatin1String("pipe"))
                QVERIFY(makePipe(file));
        }

        QFile log;
        QCOMPARE(int(SafeFile::openForAppend(folder, name, log)), outcome);
        QCOMPARE(log.isOpen(), outcome == int(SafeFile::Append::Opened));
        if (log.isOpen()) {
            QCOMPARE(log.write("line\n"), qint64(5));
            log.close();
            // Earlier content must survive: the "file" row ends as "before\nline\n", and the
            // "nothing yet" row holds just "line\n".
            QCOMPARE(FaultSupport::fileBytes(file),
                (what == QLatin1String("file") ? QByteArrayLiteral("before\n") : QByteArray())
                    + QByteArrayLiteral("line\n"));
            // Modes are checked only where the call made both entries. In the "file" row the test
            // created them itself, with modes that depend on the umask.
            if (what.isEmpty()) { // made here: the owner's alone
                QCOMPARE(modeOf(folder), mode_t(0700));
                QCOMPARE(modeOf(file), mode_t(0600));
            }
        }
        // Nothing was written or made through a link.
        QCOMPARE(FaultSupport::fileBytes(victim), QByteArrayLiteral("theirs\n"));
        // Catches new entries as well as changed ones: a followed dangling link would have left
        // "created" here.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("victim") });
    }
};

POSTLOOM_TEST(SafeFileTest)
#include "SafeFileTest.moc"
