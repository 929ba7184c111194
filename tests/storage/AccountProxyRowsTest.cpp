// Each account's own proxy in the accounts table: a database of the version before gains the
// two columns empty (its accounts keep no proxy, its schema then matches a new file's), the
// proxy's password is sealed like the account's, and taking the proxy away leaves nothing.

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::Helper::SQLiteHelper;

class AccountProxyRowsTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SQLiteHelper::CloseThreadConnections(); }

    void versionFourGainsEmptyProxies()
    {
        QStringList fresh;
        {
            TempDataFolder folder(false);
            SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA user_version;"), true);
            Schema::create(GlobalConfig::dbConn, Schema::CurrentVersion);
            fresh = Schema::shape(GlobalConfig::dbConn);
            SQLiteHelper::CloseThreadConnections();
        }
        TempDataFolder folder(false);
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA user_version;"), true);
        Schema::create(GlobalConfig::dbConn, 4);
        const qint64 id = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { QStringLiteral("旧账号"), SqlHelper::sealPassword(QStringLiteral("pw")), QVariant(),
                QStringLiteral("devto") })
                              .toLongLong();
        QVERIFY(id > 0);
        Schema::ensure(GlobalConfig::dbConn);
        QCOMPARE(Schema::version(GlobalConfig::dbConn), Schema::CurrentVersion);
        QCOMPARE(Schema::shape(GlobalConfig::dbConn), fresh);
        const std::optional<AccountRecord> account = SqlHelper::getAccount(id);
        QVERIFY(account.has_value());
        QCOMPARE(account->password, std::optional(QStringLiteral("pw")));
        QCOMPARE(account->proxy, QString());
        QCOMPARE(account->proxyPassword, std::optional(QString()));
        const std::optional<Harbek::Helper::DataRow> row = SqlHelper::getUser(QString::number(id));
        QVERIFY(row.has_value());
        QCOMPARE(row->value(QStringLiteral("proxy")), QString());
    }

    void proxyPasswordIsSealedAndGoesWithTheProxy()
    {
        TempDataFolder folder;
        const qint64 id = SqlHelper::addAccount(QStringLiteral("甲"), QStringLiteral("pw"), QString(),
            QStringLiteral("devto"), QStringLiteral("socks5h://ann@10.0.0.1:1080"), QStringLiteral("代理'密码"));
        QVERIFY(id > 0);
        const auto raw = [id](const char *column) {
            return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
                QStringLiteral("SELECT ifnull(%1, 'NULL') FROM users WHERE userid = ?1").arg(QLatin1String(column)),
                { id })
                .toString();
        };
        QCOMPARE(raw("proxy"), QStringLiteral("socks5h://ann@10.0.0.1:1080"));
        QVERIFY(raw("proxy_pass").startsWith(Harbek::Helper::MySecurity::Marker()));
        QVERIFY(!raw("proxy_pass").contains(QStringLiteral("密码")));
        QCOMPARE(SqlHelper::getAccount(id)->proxyPassword, std::optional(QStringLiteral("代理'密码")));
        QCOMPARE(
            SqlHelper::getUser(QString::number(id))->value(QStringLiteral("proxy_pass")), QStringLiteral("代理'密码"));

        // Another proxy without a password: the old one's password does not stay behind.
        QCOMPARE(SqlHelper::setAccountProxy(id, QStringLiteral("http://10.0.0.2:3128"), QString()), 1);
        QCOMPARE(raw("proxy_pass"), QStringLiteral("NULL"));
        QCOMPARE(SqlHelper::setAccountProxy(id, QString(), QStringLiteral("ignored")), 1);
        QCOMPARE(raw("proxy"), QStringLiteral("NULL"));
        QCOMPARE(raw("proxy_pass"), QStringLiteral("NULL"));
        QCOMPARE(SqlHelper::setAccountProxy(id + 1, QStringLiteral("http://10.0.0.2:3128"), QString()), 0);
    }

    // A proxy password sealed under another key reads as none, never as an empty password.
    void foreignProxySealReadsAsNoPassword()
    {
        TempDataFolder folder;
        const qint64 id = SqlHelper::addAccount(
            QStringLiteral("乙"), QStringLiteral("pw"), QString(), QStringLiteral("devto"), QString(), QString());
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("UPDATE users SET proxy = 'http://u@10.0.0.3:8080', proxy_pass = ?1 WHERE userid = ?2"),
            { QString(Harbek::Helper::MySecurity::Marker() + QStringLiteral("AAAAnotasealAAAA")), id });
        QCOMPARE(SqlHelper::getAccount(id)->proxyPassword, std::nullopt);
        QVERIFY(!SqlHelper::getUser(QString::number(id))->hasValue(QStringLiteral("proxy_pass")));
    }
};

POSTLOOM_TEST(AccountProxyRowsTest)
#include "AccountProxyRowsTest.moc"
