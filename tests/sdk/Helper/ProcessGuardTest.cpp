/*
 * Exercises process hardening on real objects: files in temporary folders, the process's own umask
 * and core limit, strings in memory and a hand-made argument vector. Each test sets up a known
 * state, makes the call, then reads the state back through system calls or the bytes themselves
 * rather than trusting the return value alone. Umask, environment, limits and kept arguments
 * belong to the whole process, so tests that change them put back what can be put back. Lowering
 * the core limit is the exception and stays in force for whatever runs afterwards.
 */
#include "sdk/Helper/ProcessGuard.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using Harbek::Helper::ProcessGuard;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be examined
// gives 0, which equals none of the exact modes expected below.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Drops the file type bits and keeps the permission, set-id and sticky bits: 0100644 for a
    // regular file becomes 0644.
    return st.st_mode & 07777;
}

// Returns void because the QVERIFY and QCOMPARE macros return without a value. A failure in here
// marks the test as failed but ends only this helper, not its caller.
void makeFile(const QString &path, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The mode is set after creation because the umask cuts down what open gives: under 022 a
    // wanted 0664 would end up as 0644.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class ProcessGuardTest final : public QObject
{
    Q_OBJECT

private slots:
    // The program's own files lose every group and other bit; anything else in the folder
    // (a portable install keeps the executable there) and a link's target stay as they are.
    void tightenDataFiles()
    {
        QTemporaryDir dir;
        // The link's target lives in a second folder, so its mode can change only if the call
        // follows the link.
        QTemporaryDir elsewhere;
        const QString own[]
            = { QStringLiteral("postloom.db"), QStringLiteral("postloom.db-wal"), QStringLiteral("postloom.cfg"),
                  QStringLiteral("captcha.ini"), QStringLiteral("sites.ini"), QStringLiteral("logins.dat") };
        for (const QString &name : own)
            makeFile(dir.filePath(name), 0644);
        makeFile(dir.filePath(QStringLiteral("synonyms.txt")), 0600); // already right
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logs")));
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("logs"))).constData(), 0755), 0);
        makeFile(dir.filePath(QStringLiteral("logs/postloom-2026-01-02.log")), 0664);
        makeFile(dir.filePath(QStringLiteral("postloom")), 0755); // the executable
        makeFile(dir.filePath(QStringLiteral("notes.txt")), 0644);
        makeFile(elsewhere.filePath(QStringLiteral("target")), 0644);
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("user.key"))));

        // Eight entries are expected back: the six names in own, the logs folder and the day file
        // inside it.
        const QStringList changed = ProcessGuard::tightenDataFiles(dir.path());

        for (const QString &name : own)
            QCOMPARE(modeOf(dir.filePath(name)), mode_t(0600));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("logs"))), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("logs/postloom-2026-01-02.log"))), mode_t(0600));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("postloom"))), mode_t(0755));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("notes.txt"))), mode_t(0644));
        QCOMPARE(modeOf(elsewhere.filePath(QStringLiteral("target"))), mode_t(0644));
        // One line per changed file, naming it and both modes.
        QCOMPARE(changed.size(), 8);
        // value(0) yields an empty string when nothing matches, so a missing entry fails the check
        // instead of reading past the list.
        QVERIFY(changed.filter(QStringLiteral("postloom.cfg")).value(0).contains(QStringLiteral("0644")));
        QVERIFY(changed.filter(QStringLiteral("synonyms.txt")).isEmpty());
        // A second run finds nothing left to tighten and so reports nothing.
        QVERIFY(ProcessGuard::tightenDataFiles(dir.path()).isEmpty());
    }

    void newFilesAreTheOwnersAlone()
    {
        // Starts from a known umask whatever the caller had. With 022 left in force the folder
        // would come out as 0755 instead of 0700.
        const mode_t before = ::umask(022);
        ProcessGuard::restrictNewFiles();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("postloom.cfg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logs")));
        // Both modes are read into variables so that the umask is restored before the comparisons,
        // which leave the test on a mismatch.
        const mode_t fileMode = modeOf(file.fileName());
        const mode_t folderMode = modeOf(dir.filePath(QStringLiteral("logs")));
        ::umask(before);
        QCOMPARE(fileMode & 077, mode_t(0));
        QCOMPARE(folderMode, mode_t(0700));
    }

    // The case that leaves the limit alone comes first: once the hard limit is 0, an unprivileged
    // process cannot raise it again.
    void coreDumpsOff()
    {
        rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &before), 0);
        qputenv("POSTLOOM_ALLOW_CORE", "1");
        QVERIFY(!ProcessGuard::disableCoreDumps()); // asked for, for debugging
        rlimit now {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &now), 0);
        QCOMPARE(now.rlim_cur, before.rlim_cur);
        qunsetenv("POSTLOOM_ALLOW_CORE");
#if defined(__SANITIZE_ADDRESS__)
        QVERIFY(!ProcessGuard::disableCoreDumps()); // LeakSanitizer must trace the process
#else
        QVERIFY(ProcessGuard::disableCoreDumps());
        QCOMPARE(::getrlimit(RLIMIT_CORE, &now), 0);
        QCOMPARE(now.rlim_cur, rlim_t(0));
        // The hard limit must be 0 too, or the process could lift its soft limit again.
        QCOMPARE(now.rlim_max, rlim_t(0));
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#endif
    }

    void zeroOnlyWhatIsOurs()
    {
        // fromLatin1 allocates a buffer that this string alone holds, so it may be overwritten in
        // place. The length stays 14 and only the characters become NUL.
        QString own = QString::fromLatin1("hunter2-secret");
        QVERIFY(ProcessGuard::zero(own));
        QCOMPARE(own.size(), 14);
        QCOMPARE(own, QString(14, QChar(0)));

        QString original = QString::fromLatin1("shared-secret");
        // The copy shares its buffer with the original through Qt's implicit sharing. Overwriting
        // it in place would blank both, hence the refusal.
        QString copy = original;
        QVERIFY(!ProcessGuard::zero(copy));
        QCOMPARE(original, QStringLiteral("shared-secret"));

        QString literal = QStringLiteral("literal-secret"); // read-only data
        QVERIFY(!ProcessGuard::zero(literal));
        // wipe empties the string even where zero declines to overwrite the characters.
        ProcessGuard::wipe(literal);
        QVERIFY(literal.isEmpty());
    }

    // A password typed as an argument is overwritten where the process list reads it; the
    // other arguments, the program's name and a longer argument that begins the same way
    // stay as they are.
    void blankArgumentOverwritesOnlyThatArgument()
    {
        // Arrays rather than pointers to literals, because the call writes into these bytes and
        // literals may not be modified.
        char program[] = "postloom";
        char command[] = "add-account";
        char name[] = "作者";
        char password[] = "s3cret";
        char type[] = "devto";
        char longer[] = "s3cret-too";
        char *argv[] = { program, command, name, password, type, longer, nullptr };

        QCOMPARE(ProcessGuard::blankArgument(QStringLiteral("s3cret")), 0); // nothing kept yet
        QCOMPARE(QByteArray(password), QByteArrayLiteral("s3cret"));
        // The count leaves out the closing nullptr, as argc does.
        ProcessGuard::keepArguments(6, argv);
        QCOMPARE(ProcessGuard::blankArgument(QStringLiteral("s3cret")), 1);
        QCOMPARE(ProcessGuard::blankArgument(QStringLiteral("postloom")), 0);
        // The arrays are locals of this test, so the kept pointers must be dropped before it
        // returns.
        ProcessGuard::keepArguments(0, nullptr);

        // The overwrite keeps the length: six characters of password become six x.
        QCOMPARE(QByteArray(password), QByteArrayLiteral("xxxxxx"));
        QCOMPARE(QByteArray(program), QByteArrayLiteral("postloom"));
        QCOMPARE(QByteArray(command), QByteArrayLiteral("add-account"));
        QCOMPARE(QString::fromUtf8(name), QStringLiteral("作者"));
        QCOMPARE(QByteArray(type), QByteArrayLiteral("devto"));
        QCOMPARE(QByteArray(longer), QByteArrayLiteral("s3cret-too"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
POSTLOOM_TEST(ProcessGuardTest)
#include "ProcessGuardTest.moc"
