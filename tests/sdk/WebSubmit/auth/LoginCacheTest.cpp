/*
 * Tests the cache of login values, which is keyed by site type and user name and kept sealed in
 * logins.dat. Tests save through CacheWebUser, call Reload and read again, so that what comes back
 * has passed through the file. The cache, the data folder and the injected key are shared by the
 * whole process; a test that switches the folder or the key puts it back before going on. One test
 * saves from several threads at once.
 */
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using Harbek::Helper::MySecurity;
using Harbek::Helper::UserKey;
using Harbek::WebSubmit::CacheWebUser;

namespace {

const QString CacheFile = QStringLiteral("logins.dat");

// A file that cannot be opened reads as empty, which then fails the marker check in fileIsSealed.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class LoginCacheTest final : public QObject
{
    Q_OBJECT

private slots:
    void survivesReload()
    {
        TempDataFolder folder(false);
        // Pairs whose joined texts collide must stay apart.
        CacheWebUser::SaveCache(QStringLiteral("devto"), QStringLiteral("alice"), QStringLiteral("token-a"));
        // Joined without a separator, devt + oalice and devto + alice both give devtoalice, so a
        // cache keyed on the joined text would return token-b for both.
        CacheWebUser::SaveCache(QStringLiteral("devt"), QStringLiteral("oalice"), QStringLiteral("token-b"));
        CacheWebUser::SaveCache(QStringLiteral("ghost"), QStringLiteral("alice"), QStringLiteral("会话=甲"));
        // Saving the same pair again replaces its value; the later one must also be the one found
        // after Reload.
        CacheWebUser::SaveCache(QStringLiteral("ghost"), QStringLiteral("alice"), QStringLiteral("会话=乙"));

        CacheWebUser::Reload();
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("alice")), QStringLiteral("token-a"));
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devt"), QStringLiteral("oalice")), QStringLiteral("token-b"));
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("ghost"), QStringLiteral("alice")), QStringLiteral("会话=乙"));
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("ghost"), QStringLiteral("bob")), QString());
    }

    void fileIsSealed()
    {
        TempDataFolder folder(false);
        const QString value = QStringLiteral("session-cookie-4f1c9a");
        CacheWebUser::SaveCache(QStringLiteral("tumblr"), QStringLiteral("carol"), value);

        const QByteArray onDisk = readAll(folder.file(CacheFile));
        QVERIFY(onDisk.startsWith(MySecurity::Marker().toLatin1()));
        QVERIFY(!onDisk.contains(value.toUtf8()));
        // Opening the file and finding the value shows that it was really stored. Without this the
        // check above would also pass if the value had never been written.
        QVERIFY(MySecurity::OpenBytes(onDisk).contains(value.toUtf8()));
    }

    void emptyValueForgets()
    {
        TempDataFolder folder(false);
        CacheWebUser::SaveCache(QStringLiteral("qiita"), QStringLiteral("dave"), QStringLiteral("t1"));
        CacheWebUser::SaveCache(QStringLiteral("qiita"), QStringLiteral("erin"), QStringLiteral("t2"));
        // Saving an empty value is how an entry is removed. This is checked before Reload for the
        // memory and after it for the file, and erin's entry must survive both.
        CacheWebUser::SaveCache(QStringLiteral("qiita"), QStringLiteral("dave"), QString());
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("qiita"), QStringLiteral("dave")), QString());

        CacheWebUser::Reload();
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("qiita"), QStringLiteral("dave")), QString());
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("qiita"), QStringLiteral("erin")), QStringLiteral("t2"));
    }

    void unreadableFileIsEmptyThenReplaced_data()
    {
        TempDataFolder folder(false);
        QTest::addColumn<QByteArray>("content");
        // The length is given because the content starts with a NUL. The two control bytes and 19
        // characters of text make 21.
        QTest::newRow("garbage") << QByteArray("\x00\x01 not a cache at all", 21);
        // This one opens correctly and fails only when its content is parsed.
        QTest::newRow("sealed, not JSON") << MySecurity::SealBytes("devto alice token");
        // A valid cache without entries, so the cut is the one thing that makes it unreadable.
        const QByteArray good = MySecurity::SealBytes(R"({"version":1,"entries":[]})");
        QTest::newRow("truncated") << good.left(good.size() - 8);
        UserKey::inject(TempDataFolder::otherKey());
        // The entry is for the same pair the test asks for. If the foreign seal were opened after
        // all, GetCache would return "old" and not an empty value.
        const QByteArray foreign = MySecurity::SealBytes(
            R"({"version":1,"entries":[{"webType":"devto","userName":"alice","value":"old"}]})");
        // The key has to be switched back here, or later seals would be made under the other key.
        UserKey::inject(TempDataFolder::testKey());
        QTest::newRow("foreign key") << foreign;
    }

    void unreadableFileIsEmptyThenReplaced()
    {
        QFETCH(QByteArray, content);
        TempDataFolder folder(false);
        writeAll(folder.file(CacheFile), content);
        CacheWebUser::Reload();

        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("alice")), QString());
        // An unreadable file must not block saving. The Reload that follows shows that the file
        // was replaced by one that can be read.
        CacheWebUser::SaveCache(QStringLiteral("devto"), QStringLiteral("alice"), QStringLiteral("fresh"));
        CacheWebUser::Reload();
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("alice")), QStringLiteral("fresh"));
    }

    void withoutDataFolderKeepsMemoryOnly()
    {
        TempDataFolder folder(false);
        Harbek::GlobalConfig::SetDataFolder(QString());
        CacheWebUser::SaveCache(QStringLiteral("mataroa"), QStringLiteral("finn"), QStringLiteral("k"));
        // The value is read while no folder is set and compared after the folder is back, because
        // a failing QCOMPARE returns at once and would leave the process without a data folder.
        const QString held = CacheWebUser::GetCache(QStringLiteral("mataroa"), QStringLiteral("finn"));
        Harbek::GlobalConfig::SetDataFolder(folder.path());
        QCOMPARE(held, QStringLiteral("k"));
        QVERIFY(!QFile::exists(folder.file(CacheFile)));
    }

    void concurrentUse()
    {
        TempDataFolder folder(false);
        constexpr int Threads = 4;
        constexpr int PerThread = 20;
        std::atomic_int mismatches { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop changes it while threads run; mismatches may
            // be a reference because the threads are joined before it goes away. Each thread has
            // its own site type, so thread 2 writes v-2-7 for site2 and user7 and no other thread
            // touches that pair. Failures are counted because a QCOMPARE in here would only leave
            // the lambda.
            threads.emplace_back([t, &mismatches] {
                const QString webType = QStringLiteral("site%1").arg(t);
                for (int i = 0; i < PerThread; ++i) {
                    const QString user = QStringLiteral("user%1").arg(i);
                    const QString value = QStringLiteral("v-%1-%2").arg(t).arg(i);
                    CacheWebUser::SaveCache(webType, user, value);
                    if (CacheWebUser::GetCache(webType, user) != value)
                        ++mismatches;
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);

        // All 80 entries must be in the file. A save that wrote an older state over a newer one
        // would pass the check in the threads but lose entries here.
        CacheWebUser::Reload();
        for (int t = 0; t < Threads; ++t) {
            for (int i = 0; i < PerThread; ++i) {
                QCOMPARE(CacheWebUser::GetCache(QStringLiteral("site%1").arg(t), QStringLiteral("user%1").arg(i)),
                    QStringLiteral("v-%1-%2").arg(t).arg(i));
            }
        }
    }
};

POSTLOOM_TEST(LoginCacheTest)
#include "LoginCacheTest.moc"
