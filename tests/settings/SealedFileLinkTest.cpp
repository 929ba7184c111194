/*
 * Plants a symbolic link where a sealed file belongs, runs that file's own writer and looks at
 * both ends of the link. Each data row pairs a file name with a function that writes it, so one
 * test body serves the three writers. The link must have become a regular file, its target must be
 * unchanged, and the log must mention the replacement.
 */
#include "sdk/Api/VerCodeStore.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "settings/SettingsFile.h"
#include "state/GlobalConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Save = std::function<void(const TempDataFolder &)>;

} // namespace

// Lets a Save travel as test data inside a QVariant. It has to stand at global scope and before
// addColumn<Save> and QFETCH use the type.
Q_DECLARE_METATYPE(Save)

// A sealed file that was replaced by a symbolic link is written as a file of its own again:
// the link's target (another user's file, a file outside the data folder) is never written.
class SealedFileLinkTest final : public QObject
{
    Q_OBJECT

private slots:
    void sealedFilesDoNotFollowLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Save>("save");
        QTest::newRow("postloom.cfg") << QStringLiteral("postloom.cfg") << Save([](const TempDataFolder &folder) {
            QString error;
            QVERIFY2(SettingsFile::write(folder.file(QStringLiteral("postloom.cfg")), configParam(), &error),
                qPrintable(error));
        });
        QTest::newRow("captcha.ini") << QStringLiteral("captcha.ini") << Save([](const TempDataFolder &folder) {
            QString error;
            QVERIFY2(
                Harbek::Api::VerCodeStore::save(folder.path(), 7, QStringLiteral("key"), &error), qPrintable(error));
        });
        // This writer is given no folder and reports no error here, so it depends on the data
        // folder already being set; only the checks on the file show whether it wrote.
        QTest::newRow("logins.dat") << QStringLiteral("logins.dat") << Save([](const TempDataFolder &) {
            Harbek::WebSubmit::CacheWebUser::SaveCache(
                QStringLiteral("livejournal"), QStringLiteral("alice"), QStringLiteral("session"));
        });
    }
    void sealedFilesDoNotFollowLinks()
    {
        QFETCH(QString, name);
        QFETCH(Save, save);
        TempDataFolder folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target.txt"));
        {
            // The inner scope closes the file, so its bytes are on disk before the link is made
            // and the writer runs.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("NOT YOURS");
        }
        const QString path = folder.file(name);
        QVERIFY(QFile::link(target, path));
        // The log backlog outlives a single data row. Remembering the last sequence number means
        // that only newer entries count: if it was 41, the search accepts 42 and up.
        const QList<Harbek::Log::ReLog::Entry> earlier = Harbek::Log::ReLog::Backlog();
        const qint64 before = earlier.isEmpty() ? 0 : earlier.last().seq;

        save(folder);

        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("NOT YOURS"));
        // Checked before type and size, because QFileInfo follows links for those: a link left in
        // place would pass both on the strength of its target.
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(QFileInfo(path).size() > 0);
        bool logged = false;
        for (const Harbek::Log::ReLog::Entry &entry : Harbek::Log::ReLog::Backlog())
            logged = logged
                || (entry.seq > before && entry.line.contains(name) && entry.line.contains(QStringLiteral("符号链接")));
        QVERIFY(logged);
    }
};

POSTLOOM_TEST(SealedFileLinkTest)
#include "SealedFileLinkTest.moc"
