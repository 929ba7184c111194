// A private certificate authority per site type (`ca_file` in sites.ini): a service behind a
// certificate that CA signed is reached by the site type whose ca_file names it, and by no
// other, even at the same address; verification stays on (another CA's file admits nothing)
// and the system store stays trusted beside the file; a ca_file that cannot be read or holds
// no certificate stops the site type's requests with a message that names the file.

#include "sdk/WebSubmit/http/PrivateCa.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/AccountCheck.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/PrivateCaTls.h"

#include <QFile>
#include <QTest>

using Harbek::WebSubmit::AccountCheck;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::HttpClient;
using Harbek::WebSubmit::PrivateCa;
using Harbek::WebSubmit::SitesIniFile;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Which authority signs the service's certificate, which file a site type's ca_file names.
enum class Signer { Private, Public };
enum class CaFile { None, Private, Public, Missing, NoCertificate };

const QString User = QStringLiteral("alice");
const QString Password = QStringLiteral("pw-alice");

// The service behind TLS, two authorities, and sites.ini pointing both LJ site types at it.
struct Scene
{
    TempDataFolder folder;
    Doubles::TestAuthority privateCa { QStringLiteral("Postloom 测试私有 CA") };
    Doubles::TestAuthority publicCa { QStringLiteral("Postloom 测试公共 CA") };
    Doubles::LjDouble lj { Doubles::LjDouble::Flavor::LiveJournal };
    std::unique_ptr<Doubles::TlsFront> front;

    explicit Scene(Signer signer)
    {
        lj.addUser(User, Password);
        front = std::make_unique<Doubles::TlsFront>(signer == Signer::Private ? privateCa : publicCa, lj.port());
        privateCa.writeCertificate(folder.file(QStringLiteral("private-ca.pem")));
        publicCa.writeCertificate(folder.file(QStringLiteral("public-ca.pem")));
        QFile junk(folder.file(QStringLiteral("not-a-ca.pem")));
        if (junk.open(QIODevice::WriteOnly))
            junk.write(
                "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n-----END PRIVATE "
                "KEY-----\n");
        // The public authority stands for the system store (as a public CA would be in it).
        HttpClient::setSystemTrustFile(folder.file(QStringLiteral("public-ca.pem")));
    }
    ~Scene() { HttpClient::setSystemTrustFile(QString()); }

    QString caFileName(CaFile file) const
    {
        switch (file) {
        case CaFile::None:
            return QString();
        case CaFile::Private:
            return QStringLiteral("private-ca.pem");
        case CaFile::Public:
            return folder.file(QStringLiteral("public-ca.pem")); // an absolute path works as well
        case CaFile::Missing:
            return QStringLiteral("gone-ca.pem");
        case CaFile::NoCertificate:
            return QStringLiteral("not-a-ca.pem");
        }
        return QString();
    }

    // livejournal names `livejournalCa`, dreamwidth `dreamwidthCa`; both reach the same front.
    void configure(CaFile livejournalCa, CaFile dreamwidthCa = CaFile::None)
    {
        SitesIniFile ini;
        for (const QString &key : { QStringLiteral("livejournal"), QStringLiteral("dreamwidth") })
            ini.setValue(key, QStringLiteral("base_url"), front->baseUrl());
        ini.setValue(QStringLiteral("livejournal"), QStringLiteral("ca_file"), caFileName(livejournalCa));
        ini.setValue(QStringLiteral("dreamwidth"), QStringLiteral("ca_file"), caFileName(dreamwidthCa));
        QVERIFY(ini.save());
    }
};

AccountHealth check(const QString &key)
{
    return AccountCheck::run(key, WebUserParam { QStringLiteral("1"), User, Password, key });
}

} // namespace

class PrivateCaTest final : public QObject
{
    Q_OBJECT
private slots:

    void trustsTheCaOfItsSiteTypeOnly_data()
    {
        QTest::addColumn<Signer>("signer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<CaFile>("caFile");
        QTest::addColumn<bool>("reaches");
        QTest::addColumn<QString>("reason"); // words the reason holds when it does not

        QTest::newRow("its own CA") << Signer::Private << "livejournal" << CaFile::Private << true << "";
        QTest::newRow("no ca_file: the private CA is unknown")
            << Signer::Private << "livejournal" << CaFile::None << false << "ca_file";
        QTest::newRow("another CA's file admits nothing")
            << Signer::Private << "livejournal" << CaFile::Public << false << "TLS";
        QTest::newRow("system store still trusted beside ca_file")
            << Signer::Public << "livejournal" << CaFile::Private << true << "";
        QTest::newRow("system store without ca_file") << Signer::Public << "livejournal" << CaFile::None << true << "";
        QTest::newRow("ca_file missing") << Signer::Private << "livejournal" << CaFile::Missing << false
                                         << "gone-ca.pem";
        QTest::newRow("ca_file holds no certificate")
            << Signer::Private << "livejournal" << CaFile::NoCertificate << false << "没有 PEM 格式的证书";
    }
    void trustsTheCaOfItsSiteTypeOnly()
    {
        QFETCH(Signer, signer);
        QFETCH(QString, key);
        QFETCH(CaFile, caFile);
        QFETCH(bool, reaches);
        QFETCH(QString, reason);
        Scene scene(signer);
        scene.configure(caFile);

        const AccountHealth health = check(key);
        if (reaches) {
            QVERIFY2(health.isOk(), qPrintable(health.reason));
            QVERIFY(scene.front->requestCount() > 0);
            return;
        }
        QVERIFY(!health.isOk());
        QVERIFY2(health.reason.contains(reason), qPrintable(health.reason));
        QVERIFY2(health.reason.contains(QStringLiteral("[livejournal]")), qPrintable(health.reason));
        QCOMPARE(scene.front->requestCount(), 0); // nothing got past the handshake, or left at all
    }

    // Two site types at one address, one of them with the CA: the other is refused, also
    // right after the first has been there (no connection or TLS session carries over).
    void sameServiceRefusedForAnotherSiteType()
    {
        Scene scene(Signer::Private);
        scene.configure(CaFile::Private, CaFile::None);
        for (int round = 0; round < 2; ++round) {
            const AccountHealth accepted = check(QStringLiteral("livejournal"));
            QVERIFY2(accepted.isOk(), qPrintable(accepted.reason));
            const int reached = scene.front->requestCount();
            const AccountHealth refused = check(QStringLiteral("dreamwidth"));
            QCOMPARE(refused.kind, AccountHealth::Kind::Network);
            QVERIFY2(refused.reason.contains(QStringLiteral("TLS")), qPrintable(refused.reason));
            QVERIFY2(refused.reason.contains(QStringLiteral("[dreamwidth]")), qPrintable(refused.reason));
            QCOMPARE(scene.front->requestCount(), reached);
        }

        Harbek::WebSubmit::WebDataParam article { QStringLiteral("1"), QStringLiteral("私有 CA 后面的文章"),
            QStringLiteral("<p>正文</p>"), QString() };
        const TestSupport::RoutineOutcome posted
            = TestSupport::callRoutine(QStringLiteral("livejournal"), User, Password, article);
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));
        article.DataTile = QStringLiteral("另一篇文章");
        const TestSupport::RoutineOutcome refused
            = TestSupport::callRoutine(QStringLiteral("dreamwidth"), User, Password, article);
        QVERIFY(!refused.published);
        const QString message = refused.raised ? refused.error : refused.text;
        QVERIFY2(message.contains(QStringLiteral("TLS")), qPrintable(message));
        QCOMPARE(scene.lj.entries().size(), 1);
    }

    void certificatesOfAPemText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("certificates");
        const QByteArray one = Doubles::TestAuthority(QStringLiteral("甲")).certificatePem();
        const QByteArray two = Doubles::TestAuthority(QStringLiteral("乙")).certificatePem();
        QTest::newRow("one") << one << 1;
        QTest::newRow("two with comments between") << QByteArray("# in-house\r\n" + one + "\nsecond:\n" + two) << 2;
        QTest::newRow("a key is no certificate")
            << QByteArray("-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMG\n-----END PRIVATE KEY-----\n") << 0;
        QTest::newRow("damaged Base64") << QByteArray(one).replace(40, 4, "!!!!") << 0;
        QTest::newRow("cut off before its end") << one.left(one.size() - 30) << 0;
        QTest::newRow("plain text") << QByteArray("not a certificate") << 0;
    }
    void certificatesOfAPemText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, certificates);
        const QByteArray out = PrivateCa::certificates(text);
        QCOMPARE(out.count("-----BEGIN CERTIFICATE-----"), certificates);
        QCOMPARE(out.count("-----END CERTIFICATE-----"), certificates);
    }
};

POSTLOOM_TEST(PrivateCaTest)
#include "PrivateCaTest.moc"
