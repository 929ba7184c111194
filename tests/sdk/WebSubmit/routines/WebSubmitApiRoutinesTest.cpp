/*
 * Runs the posting routines of nine blog services against local HTTP doubles and checks three
 * things: what the double stored, what the routine reported, and how many requests it took. A test
 * makes a temporary data folder first, then makeService starts the double, gives it an account and
 * writes sites.ini into that folder so the routine finds it. Login, password, failures or answer
 * rewrites are changed next, and only then is the article posted. The Outcome tells four ends
 * apart: published (text is the URL), refused (text is the message), raised (error is the message)
 * and cancelled.
 */
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/AtomPubDouble.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/GhostDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/MicropubDouble.h"
#include "support/doubles/QiitaDouble.h"
#include "support/doubles/RunOnThread.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace Harbek::WebSubmit;
using Doubles::AtomPubDouble;
using Doubles::HttpDouble;

// Qt Test carries a data column's values as QVariant, so the enum must be a known metatype before
// addColumn and QFETCH use it. The macro specialises a Qt template and has to stand outside any
// namespace, which is why it comes ahead of the anonymous one.
Q_DECLARE_METATYPE(Doubles::HttpDouble::Failure)

namespace {

using Outcome = TestSupport::RoutineOutcome;

// Each key gives a row in the tests that run over all services. A key added here needs its own
// branch in makeService: the last branch there takes whatever was not named before it and would
// set it up as Livedoor. expectedBody and expectedTags end in such a catch-all too.
const QStringList Keys { QStringLiteral("writeas"), QStringLiteral("telegraph"), QStringLiteral("devto"),
    QStringLiteral("qiita"), QStringLiteral("mataroa"), QStringLiteral("microblog"), QStringLiteral("ghost"),
    QStringLiteral("hatena"), QStringLiteral("livedoor") };

// The id half of the Ghost credential. The double looks the key up by it, and
// ghostSignsEachRequest expects it as "kid" in the token's header.
const QString GhostKeyId = QStringLiteral("65a0c0ffee00000000000001");
// Kept as raw bytes (64 hex digits make 32 bytes), since the double and adminToken take it so.
// Only the account's password holds the hex form, which makeService gets back with toHex().
const QByteArray GhostSecret = QByteArray::fromHex("a1bffb08c0beebc8e35418727932fc267e3d62d26239496ddbe7a2b8670d8ac0");

// The default title holds & and <> so that a title escaped on the way would show. The tags are
// split by an ASCII and a full-width comma, and one holds a space, so both separators and the
// one-word rule are used. expectedBody and expectedTags spell out what becomes of these three
// tags; change them together.
WebDataParam article(const QString &title = QStringLiteral("测试标题 & <特殊> 字符"),
    const QString &tags = QStringLiteral("标签一, tag two，第三"))
{
    // The body has a character entity, inline markup, two paragraphs and an emoji outside the
    // 16-bit range, which takes two QChars and four UTF-8 bytes: each is a place where a
    // conversion could lose something.
    return { QStringLiteral("7"), title, QStringLiteral("<p>你好，<b>世界</b> &amp; more</p>\n<p>第二段 😀</p>"), tags };
}

// What a double stored, whatever the service.
struct Stored
{
    QString title;
    // In the service's own form: Markdown, HTML, or for Telegraph the node array as compact JSON,
    // so that one string comparison serves all of them.
    QString body;
    // Left empty by makeService for Telegraph and Mataroa, whose lambdas pass no tags on.
    QStringList tags;
    // The address the double gave the post; a published Outcome must return exactly this text.
    QString url;
    // What counts as live differs by service and is worked out in makeService's lambdas; for
    // Micro.blog it is simply true.
    bool live = false; // published, not a draft, the body in the form the service takes
};

// Appends, so several calls build up one file. A later call without a section line of its own adds
// to the section opened last, which atomPubAuthentication uses to put an auth setting under the
// service's base_url.
void writeSitesIni(const TempDataFolder &folder, const QString &text)
{
    QFile file(folder.file(QStringLiteral("sites.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(text.toUtf8());
}

// One service's double with one account, and sites.ini pointing the routine at it.
struct Service
{
    QString key;
    // Refusals and raised errors must begin with this name.
    QString displayName;
    // Login and password are read when post() is called, not when the double is set up. A test can
    // therefore change them after makeService to post with a wrong credential while the double
    // still knows the right one.
    QString login;
    QString password;
    // Owns the double. The lambda in `stored` and the references from as() point into it, so
    // neither may outlive this Service.
    std::unique_ptr<HttpDouble> server;
    // Reads the double's posts anew at each call, so a list taken before a post does not show it.
    std::function<QList<Stored>()> stored;

    // An unchecked downcast: D must be the very class makeService created for this key, as naming
    // another one is undefined behaviour and not a test failure.
    template<typename D> D &as() const { return static_cast<D &>(*server); }
    Outcome post(const WebDataParam &data = article()) const
    {
        return TestSupport::callRoutineOnThread(key, login, password, data);
    }
    // Runs the routine on the calling thread, where post() hands it to another one. The stop test
    // needs this: it calls from inside its own WorkerRun, so that the stop requested there reaches
    // the routine.
    Outcome postHere(const WebDataParam &data = article()) const
    {
        return TestSupport::callRoutine(key, login, password, data);
    }
};

// Each branch follows one order: names and credential, the double with that same credential
// registered, a raw pointer for the `stored` lambda, then the move of the double into the Service.
// Moving a unique_ptr does not move the object it holds, so the raw pointer stays good as long as
// the server is kept.
std::unique_ptr<Service> makeService(const QString &key, const TempDataFolder &folder)
{
    auto s = std::make_unique<Service>();
    s->key = key;
    if (key == QLatin1String("writeas")) {
        s->displayName = QStringLiteral("Write.as");
        s->login = QStringLiteral("alice");
        s->password = QStringLiteral("wf-Pass-1");
        auto d = std::make_unique<Doubles::WriteFreelyDouble>();
        // The user gets a second blog, and another user exists besides, so that
        // writeasLoginNameForms can name a blog of one's own that is not the default, and one that
        // exists but belongs to someone else.
        d->addUser(s->login, s->password, { QStringLiteral("poems") });
        d->addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            // Live here means the post went to the blog named after the user. A post to another
            // blog or to none reads as not live, so the test of login name forms looks at the
            // double's posts directly.
            for (const auto &x : p->posts())
                list.append({ x.title, x.body, x.tags, x.url, x.collection == QLatin1String("alice") });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("telegraph")) {
        s->displayName = QStringLiteral("Telegraph");
        // For Telegraph the login is only the author name shown on the page; the account is found
        // by the token alone, so addAccount gets nothing but the password.
        s->login = QStringLiteral("作者 Alice");
        s->password = QStringLiteral("b9604aab6c3732cfbe1b37851c559058cf1a2a67a47382f191518ca5b8b5");
        auto d = std::make_unique<Doubles::TelegraphDouble>();
        d->addAccount(s->password);
        auto *p = d.get();
        // Copied, not read through `s`, so a later change of the login does not change what
        // `stored` compares the author with.
        const QString author = s->login;
        s->stored = [p, author] {
            QList<Stored> list;
            // QJsonObject keeps its members sorted by key, so equal nodes give equal compact text
            // here and in expectedBody, whatever order they were sent in.
            for (const auto &x : p->pages())
                list.append({ x.title, QString::fromUtf8(QJsonDocument(x.content).toJson(QJsonDocument::Compact)),
                    QStringList(), x.url, x.authorName == author });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("devto")) {
        s->displayName = QStringLiteral("DEV Community");
        s->login = QStringLiteral("alice_dev");
        s->password = QStringLiteral("devKey7Jk2m9");
        auto d = std::make_unique<Doubles::ForemDouble>();
        d->addKey(s->password, s->login);
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            // An article counts as live only if it was published and the request also carried the
            // Accept value of the v1 API.
            for (const auto &x : p->articles())
                list.append({ x.title, x.bodyMarkdown, x.tags, x.url,
                    x.published && x.accept == "application/vnd.forem.api-v1+json" });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("qiita")) {
        s->displayName = QStringLiteral("Qiita");
        s->login = QStringLiteral("alice_q");
        s->password = QStringLiteral("qiitaToken0123abcd");
        auto d = std::make_unique<Doubles::QiitaDouble>();
        d->addToken(s->password, s->login);
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            for (const auto &x : p->items())
                list.append({ x.title, x.body, x.tags, x.url, !x.isPrivate });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("mataroa")) {
        s->displayName = QStringLiteral("Mataroa");
        s->login = QStringLiteral("alice");
        s->password = QStringLiteral("mataroaKey42");
        auto d = std::make_unique<Doubles::MataroaDouble>();
        d->addKey(s->password, s->login);
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            // The publishing date must be today's date in UTC, written yyyy-MM-dd. A local date
            // would differ from it for some hours of the day in most time zones.
            const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
            for (const auto &x : p->posts())
                list.append({ x.title, x.body, QStringList(), x.url, x.publishedAt == today });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("microblog")) {
        s->displayName = QStringLiteral("Micro.blog");
        s->login = QStringLiteral("alice");
        s->password = QStringLiteral("MBAPPTOKEN123");
        auto d = std::make_unique<Doubles::MicropubDouble>();
        // One token with two blogs. The first one listed is where a post goes when the login is a
        // plain user name; microblogDestination relies on this order and on the second blog being
        // there to choose.
        d->addToken(
            s->password, { QStringLiteral("https://alice.micro.blog/"), QStringLiteral("https://notes.example.com/") });
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            for (const auto &x : p->entries())
                list.append({ x.name, x.content, x.categories, x.url, true });
            return list;
        };
        s->server = std::move(d);
    } else if (key == QLatin1String("ghost")) {
        // The login is a host name on the real service, yet the post reaches the double, because
        // base_url in sites.ini stands for the address. ghostAdminAddressFromTheLoginName takes
        // that file away to see the login used instead.
        s->displayName = QStringLiteral("Ghost");
        s->login = QStringLiteral("example.ghost.io");
        // Ghost's credential is one string, the key's id and its hex secret joined by a colon; the
        // routine has to take it apart again before it can sign.
        s->password = GhostKeyId + QLatin1Char(':') + QString::fromLatin1(GhostSecret.toHex());
        auto d = std::make_unique<Doubles::GhostDouble>();
        d->addKey(GhostKeyId, GhostSecret);
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            // Live needs both the published status and the Accept-Version header the double
            // recorded.
            for (const auto &x : p->posts())
                list.append({ x.title, x.html, x.tags, x.url,
                    x.status == QLatin1String("published") && x.acceptVersion == "v5.0" });
            return list;
        };
        s->server = std::move(d);
    } else {
        // Hatena and Livedoor share one double and differ in its flavour, in the display name and
        // in how a blog is named: a host name for the first, a plain name for the second. The
        // login is user and blog joined by a slash for both.
        const bool hatena = key == QLatin1String("hatena");
        s->displayName = hatena ? QStringLiteral("Hatena Blog") : QStringLiteral("Livedoor Blog");
        const QString blog = hatena ? QStringLiteral("alice.hatenablog.com") : QStringLiteral("alice_blog");
        s->login = QStringLiteral("alice/") + blog;
        s->password = QStringLiteral("atomApiKey9x");
        auto d
            = std::make_unique<AtomPubDouble>(hatena ? AtomPubDouble::Flavor::Hatena : AtomPubDouble::Flavor::Livedoor);
        d->addBlog(QStringLiteral("alice"), s->password, blog);
        auto *p = d.get();
        s->stored = [p] {
            QList<Stored> list;
            // An entry is live when it is marked as no draft, its content is typed text/html and
            // its author is the user part of the login, without the blog.
            for (const auto &x : p->entries())
                list.append({ x.title, x.content, x.categories, x.url,
                    x.draft == QLatin1String("no") && x.contentType == QLatin1String("text/html")
                        && x.author == QLatin1String("alice") });
            return list;
        };
        s->server = std::move(d);
    }
    // Comes last because the address is known only once the double exists. The text ends in a
    // newline, so that a line appended later starts on its own and stays in this section.
    writeSitesIni(folder, QStringLiteral("[%1]\nbase_url=%2\n").arg(key, s->server->baseUrl()));
    return s;
}

void addKeyRows()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : Keys)
        QTest::newRow(qPrintable(key)) << key;
}

// The body each service must receive for `data`, and the tags it must end up with.
QString expectedBody(const QString &key, const WebDataParam &data)
{
    // Write.as gets its tags as a line of hashtags at the end of the Markdown, here written out
    // for the default article. Calling this for an article with other tags would expect the wrong
    // line.
    if (key == QLatin1String("writeas"))
        return HtmlToMarkdown::convert(data.DataContent) + QStringLiteral("\n\n#标签一 #tagtwo #第三");
    // Must use the same compact form as the `stored` lambda for Telegraph, since the two are
    // compared as text.
    if (key == QLatin1String("telegraph"))
        return QString::fromUtf8(
            QJsonDocument(HtmlToTelegraph::convert(data.DataContent)).toJson(QJsonDocument::Compact));
    if (key == QLatin1String("ghost"))
        return WebSubmit_ghost::htmlCard(data.DataContent);
    if (key == QLatin1String("hatena") || key == QLatin1String("livedoor"))
        return data.DataContent;
    // What is left: DEV, Qiita, Mataroa and Micro.blog, which take plain Markdown with the tags
    // kept apart from it.
    return HtmlToMarkdown::convert(data.DataContent);
}

// Meant for the default article's tags only. Three groups: services whose tags are one word,
// services that end up with none, and the rest (Micro.blog, Ghost, Hatena), which keep the space
// in "tag two".
QStringList expectedTags(const QString &key)
{
    // The one-word services get "tag two" as one word.
    if (key == QLatin1String("writeas") || key == QLatin1String("devto") || key == QLatin1String("qiita"))
        return { QStringLiteral("标签一"), QStringLiteral("tagtwo"), QStringLiteral("第三") };
    if (key == QLatin1String("telegraph") || key == QLatin1String("mataroa") || key == QLatin1String("livedoor"))
        return {};
    return { QStringLiteral("标签一"), QStringLiteral("tag two"), QStringLiteral("第三") };
}

// The log lines put after `seq` (see lastLogSeq).
QStringList logSince(qint64 seq)
{
    // Strictly greater, so the entry that was last when lastLogSeq was called is left out. Take
    // the number before the post and call this after it; the lines in between are the post's own,
    // or those of whatever else logged meanwhile.
    QStringList lines;
    for (const auto &entry : Harbek::Log::ReLog::Backlog()) {
        if (entry.seq > seq)
            lines << entry.line;
    }
    return lines;
}

// 0 for an empty log, which lets logSince return every entry numbered from 1 on.
qint64 lastLogSeq()
{
    const auto backlog = Harbek::Log::ReLog::Backlog();
    return backlog.isEmpty() ? 0 : backlog.last().seq;
}

// The status and body a double answers a JSON POST with, sent as given (no routine).
std::pair<int, QByteArray> rawPost(
    const Service &service, const QString &path, const QJsonObject &body, const HttpHeaders &headers)
{
    // Written through a reference from inside the lambda, so this needs runOnThread to come back
    // only after the lambda has run. Going straight to the HTTP client skips the routine and its
    // tag clean-up, which is the point: the double has to see the tag just as the test wrote it.
    std::pair<int, QByteArray> result;
    Doubles::runOnThread([&] {
        const HttpResponse response
            = HttpClient::send(JsonApi::postJson(QUrl(service.server->baseUrl() + path), body, headers));
        result = { response.status, response.body };
    });
    return result;
}

// Removes the member at `path` (object names, array indexes) from JSON objects.
void dropMember(QJsonObject &object, QStringList path)
{
    // Each call takes one name off the path. With "posts.0.url" the first call takes "posts",
    // finds an array, takes "0" as the index and calls itself on that element with "url", which is
    // then removed. Qt's JSON values are copies, so every level has to put the changed child back
    // into its parent.
    const QString name = path.takeFirst();
    if (path.isEmpty()) {
        object.remove(name);
        return;
    }
    // A name that is not there gives an undefined value, which is neither object nor array, and
    // the object stays as it was.
    QJsonValue child = object.value(name);
    if (child.isObject()) {
        QJsonObject inner = child.toObject();
        dropMember(inner, path);
        object.insert(name, inner);
    } else if (child.isArray() && !path.isEmpty()) {
        QJsonArray array = child.toArray();
        // The index has to exist in the array, as it is assigned to below. toInt() gives 0 for
        // text that is no number, so a mistyped index would quietly mean the first element.
        const int index = path.takeFirst().toInt();
        QJsonObject inner = array.at(index).toObject();
        // A path that ends in an index, such as "posts.0", does not shorten the array: the element
        // stays but becomes an empty object, a post with nothing in it.
        if (path.isEmpty())
            inner = QJsonObject();
        else
            dropMember(inner, path);
        array[index] = inner;
        object.insert(name, array);
    }
}

// An answer rewrite: the members at `paths` (dot-separated) are left out of a successful
// create's JSON, as another version of the service might send it.
HttpDouble::Rewrite leaveOut(const QStringList &paths)
{
    // `paths` is captured by value because the double calls this long after leaveOut has returned.
    return [paths](const httplib::Request &request, httplib::Response &response) {
        // Refusals and reads pass unchanged. A login by POST that succeeds goes through here as
        // well; it loses nothing as long as it has no member at these paths.
        if (request.method != "POST" || response.status < 200 || response.status > 299)
            return;
        QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(response.body)).object();
        for (const QString &path : paths)
            dropMember(body, path.split(QLatin1Char('.')));
        response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    };
}

// The status the Ghost double answers a create with, given a token of the test's making.
int ghostStatus(const Service &service, const QString &token)
{
    // Stays 0 if no answer sets it, which equals none of the statuses the tests compare with.
    int status = 0;
    Doubles::runOnThread([&] {
        const QJsonObject post { { QStringLiteral("title"), QStringLiteral("t") } };
        // Sends the smallest post the double accepts, with the given token in place of one the
        // routine would sign, so a test can choose when it was issued.
        const HttpRequest request
            = JsonApi::postJson(QUrl(service.server->baseUrl() + QStringLiteral("/ghost/api/admin/posts/?source=html")),
                { { QStringLiteral("posts"), QJsonArray { post } } },
                { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() } });
        status = HttpClient::send(request).status;
    });
    return status;
}

} // namespace

// Qt Test runs a slot ending in _data first and then the slot of the same name once per row. Each
// test makes its own folder and its own double, so request counts start at zero and nothing one
// row stored is seen by another; keep it so when adding tests, as many of them compare exact
// counts.
class WebSubmitApiRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:
    // When initTestCase fails, Qt Test runs none of the other slots, so a routine that is not
    // registered is reported once, here, and not as a failure in every row.
    void initTestCase()
    {
        for (const QString &key : Keys)
            QVERIFY(Harbek::WebSubmit::ServiceRegistry::find(key));
    }

    void publishesAndReturnsTheUrl_data() { addKeyRows(); }
    // The plain case for all nine services: one post, exactly one thing stored, and the returned
    // text equal to its address. The title must arrive with its & and <> as typed, and body and
    // tags in the form expectedBody and expectedTags give.
    void publishesAndReturnsTheUrl()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        const Outcome o = service->post();
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        const QList<Stored> stored = service->stored();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(o.text, stored[0].url);
        QCOMPARE(stored[0].title, article().DataTile);
        QCOMPARE(stored[0].body, expectedBody(key, article()));
        QCOMPARE(stored[0].tags, expectedTags(key));
        QVERIFY(stored[0].live);
    }

    // Columns: the service, the credential to send, the status or error code the message must
    // name, and the service's own words it must pass on. Telegraph has no further words here, so
    // its code alone is checked.
    void refusedCredentialGivesTheServiceMessage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("wrongPassword");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("serviceText");
        const QString wrong = QStringLiteral("wrong-Pw-314");
        QTest::newRow("writeas") << QStringLiteral("writeas") << wrong << QStringLiteral("HTTP 401")
                                 << QStringLiteral("Incorrect password.");
        QTest::newRow("telegraph") << QStringLiteral("telegraph") << wrong << QStringLiteral("ACCESS_TOKEN_INVALID")
                                   << QString();
        QTest::newRow("devto") << QStringLiteral("devto") << wrong << QStringLiteral("HTTP 401")
                               << QStringLiteral("unauthorized");
        QTest::newRow("qiita") << QStringLiteral("qiita") << wrong << QStringLiteral("HTTP 401")
                               << QStringLiteral("Unauthorized (unauthorized)");
        QTest::newRow("mataroa") << QStringLiteral("mataroa") << wrong << QStringLiteral("HTTP 403")
                                 << QStringLiteral("Not authorized.");
        QTest::newRow("microblog") << QStringLiteral("microblog") << wrong << QStringLiteral("HTTP 403")
                                   << QStringLiteral("forbidden: The app token is not valid.");
        // Keeps the right key id and changes only the secret, so the double finds the key and
        // refuses the signature; with another id the refusal would be for an unknown key.
        QTest::newRow("ghost") << QStringLiteral("ghost") << GhostKeyId + QStringLiteral(":00ff00ff")
                               << QStringLiteral("HTTP 401") << QStringLiteral("Invalid token: invalid signature");
        QTest::newRow("hatena") << QStringLiteral("hatena") << wrong << QStringLiteral("HTTP 401")
                                << QStringLiteral("401 Unauthorized");
        QTest::newRow("livedoor") << QStringLiteral("livedoor") << wrong << QStringLiteral("HTTP 401")
                                  << QStringLiteral("401 Unauthorized");
    }
    void refusedCredentialGivesTheServiceMessage()
    {
        QFETCH(QString, key);
        QFETCH(QString, wrongPassword);
        QFETCH(QString, code);
        QFETCH(QString, serviceText);
        TempDataFolder folder(false);
        auto service = makeService(key, folder);
        // Only the copy the routine is given changes. The double was set up with the right
        // password and so refuses this one.
        service->password = wrongPassword;
        const Outcome o = service->post();
        // A refusal by the service is an ordinary result with a text for the operator, not an
        // exception; transportFailuresRaise has the other kind.
        QVERIFY2(!o.published && !o.raised, qPrintable(o.text + o.error));
        QVERIFY2(o.text.startsWith(service->displayName) && o.text.contains(code) && o.text.contains(serviceText),
            qPrintable(o.text));
        // The message quotes the service's answer, and must do so without carrying the credential
        // along.
        QVERIFY(!o.text.contains(wrongPassword));
        QVERIFY(service->stored().isEmpty());
        QCOMPARE(service->server->requestCount(), 1); // a fresh credential is not tried twice
    }

    void transportFailuresRaise_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<HttpDouble::Failure>("failure");
        QTest::addColumn<QString>("says");
        // Nine services with two failures each make 18 rows. One is a plain server error, the
        // other an answer that cannot be read, for which the message says so and names no status.
        for (const QString &key : Keys) {
            QTest::addRow("%s, HTTP 500", qPrintable(key))
                << key << HttpDouble::Failure::Http500 << QStringLiteral("HTTP 500");
            QTest::addRow("%s, malformed", qPrintable(key))
                << key << HttpDouble::Failure::Malformed << QStringLiteral("无法识别");
        }
    }
    void transportFailuresRaise()
    {
        QFETCH(QString, key);
        QFETCH(HttpDouble::Failure, failure);
        QFETCH(QString, says);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        service->server->setFailure(failure);
        const Outcome o = service->post();
        // Neither failure tells whether the post was taken, so the routine raises and does not
        // return a refusal. The message is then in `error`, not in `text`, but begins with the
        // service's name all the same.
        QVERIFY2(o.raised && !o.published, qPrintable(o.text));
        QVERIFY2(o.error.startsWith(service->displayName) && o.error.contains(says), qPrintable(o.error));
        QVERIFY(!o.error.contains(service->password));
    }

    void stopDuringAPostIsNoFailure_data() { addKeyRows(); }
    void stopDuringAPostIsNoFailure()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // The double takes the request and leaves it unanswered, so the routine is held in the
        // middle of a request until it is stopped.
        service->server->setFailure(HttpDouble::Failure::Stall);
        Outcome o;
        // The worker writes `o` and this thread reads it only after waitFinished. `o` is declared
        // first so that it outlives the worker that refers to it.
        Doubles::WorkerRun run([&] { o = service->postHere(); });
        // Without this wait the stop could come before the request was under way and the test
        // would show nothing about a post in progress. The ten seconds here and below only bound a
        // run that hangs.
        QVERIFY(service->server->waitForStall(std::chrono::seconds(10)));
        run.requestStop();
        QVERIFY(run.waitFinished(std::chrono::seconds(10)));
        // A stop is an end of its own: neither published, nor refused with a message, nor raised
        // as an error that a caller would report.
        QVERIFY(o.cancelled);
        QVERIFY(!o.published && !o.raised);
    }

    // ---- Write.as --------------------------------------------------------------------

    void writeasKeepsItsToken()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("writeas"), folder);
        auto &wf = service->as<Doubles::WriteFreelyDouble>();
        // A second login within seconds would be refused (429): the token must be reused.
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        const Outcome two = service->post(article(QStringLiteral("two")));
        QVERIFY2(two.published, qPrintable(two.text + two.error));
        // Two posts, one login: the second post took the token from the cache. Had it logged in
        // again, the double would have refused it for coming too soon.
        QCOMPARE(wf.logins(), 1);
        QCOMPARE(wf.posts().size(), 2);
        // The cache is keyed by service and login name. What it holds must come from the login
        // answer and not include the password.
        const QString cached = CacheWebUser::GetCache(QStringLiteral("writeas"), service->login);
        QVERIFY(!cached.isEmpty());
        QVERIFY(!cached.contains(service->password));
        // The login request is the one request made before there is a token; all the others have
        // to carry it.
        for (const auto &r : wf.requests()) {
            if (r.target != "/api/auth/login")
                QVERIFY(r.header("Authorization").startsWith("Token "));
        }
    }

    void writeasLogsInAgainOnceWhenTheTokenIsRefused_data()
    {
        // Whether the tokens of a new login are accepted. It decides if the retry succeeds, while
        // the number of requests is the same either way.
        QTest::addColumn<bool>("tokensWork");
        QTest::newRow("revoked token: a new login") << true;
        QTest::newRow("no token accepted: gives up") << false;
    }
    void writeasLogsInAgainOnceWhenTheTokenIsRefused()
    {
        QFETCH(bool, tokensWork);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("writeas"), folder);
        auto &wf = service->as<Doubles::WriteFreelyDouble>();
        // Puts a token into the cache. Without this first post there would be nothing to refuse,
        // and the login counted below would be an ordinary first one.
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        // The cached token is refused; the login it leads to comes seconds after the first
        // one, which this double (unlike the service) lets through.
        wf.revokeTokens();
        // In the second row even the token from the new login is refused, which would loop forever
        // if the routine retried without a limit.
        wf.setRefuseTokens(!tokensWork);
        wf.setLoginInterval(std::chrono::milliseconds(0));
        const int before = wf.requestCount();
        const Outcome o = service->post(article(QStringLiteral("two")));
        QCOMPARE(o.published, tokensWork);
        QCOMPARE(wf.logins(), 2);
        // Counted from after the first post. Three in both rows: a second refusal ends the
        // attempt, with no further login and no further post.
        QCOMPARE(wf.requestCount() - before, 3); // refused post, login, post
        if (!tokensWork)
            QVERIFY2(o.text.contains(QStringLiteral("Invalid access token.")), qPrintable(o.text));
    }

    // The part after the slash chooses the blog: left out, it is the user's own; a dash means no
    // blog. A slash with nothing before or after it is refused with a text about the login name,
    // while someone else's blog is a well-formed name that the service itself turns down.
    void writeasLoginNameForms_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("collection"); // where the post went; "!" no post
        QTest::addColumn<QString>("says"); // in the failure text
        QTest::newRow("user: the user's blog") << QStringLiteral("alice") << QStringLiteral("alice") << QString();
        QTest::newRow("user/blog") << QStringLiteral("alice/poems") << QStringLiteral("poems") << QString();
        QTest::newRow("user/-: no blog") << QStringLiteral("alice/-") << QString() << QString();
        QTest::newRow("someone else's blog")
            << QStringLiteral("alice/bob") << QStringLiteral("!") << QStringLiteral("HTTP 403");
        QTest::newRow("no user") << QStringLiteral("/poems") << QStringLiteral("!") << QStringLiteral("登录名");
        QTest::newRow("empty blog") << QStringLiteral("alice/") << QStringLiteral("!") << QStringLiteral("登录名");
    }
    void writeasLoginNameForms()
    {
        QFETCH(QString, login);
        QFETCH(QString, collection);
        QFETCH(QString, says);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("writeas"), folder);
        service->login = login;
        const Outcome o = service->post();
        const auto posts = service->as<Doubles::WriteFreelyDouble>().posts();
        // "!" marks the rows that must not post. An empty collection cannot serve for that, as it
        // is the right result for a post outside any blog.
        if (collection == QLatin1String("!")) {
            QVERIFY(!o.published && !o.raised);
            QVERIFY2(o.text.contains(says), qPrintable(o.text));
            QVERIFY(posts.isEmpty());
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].collection, collection);
        // The owner is the user in every published row, also where the post belongs to no blog: it
        // is still sent with the account's login.
        QCOMPARE(posts[0].owner, QStringLiteral("alice"));
        QCOMPARE(o.text, posts[0].url);
    }

    void writeasBuildsTheUrlWhenNoneIsSent_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("url"); // %1: the double's address
        QTest::newRow("blog: its url and the slug")
            << QStringLiteral("alice") << QStringLiteral("https://write.as/alice/post-1");
        // A post outside a blog has no collection address to build on, so its address is the
        // service's base address with the post's id after it. The double's address is known only
        // at run time, hence the %1.
        QTest::newRow("no blog: the post id") << QStringLiteral("alice/-") << QStringLiteral("%1/p000001x0aw");
    }
    void writeasBuildsTheUrlWhenNoneIsSent()
    {
        QFETCH(QString, login);
        QFETCH(QString, url);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("writeas"), folder);
        service->as<Doubles::WriteFreelyDouble>().setOmitPostUrl(true);
        service->login = login;
        const Outcome o = service->post();
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // arg() is called only where there is a %1, since Qt prints a warning when a string has no
        // place for the argument.
        QCOMPARE(o.text, url.contains(QLatin1String("%1")) ? url.arg(service->server->baseUrl()) : url);
    }

    // ---- Telegraph ---------------------------------------------------------------------

    void telegraphKeepsWithinItsSizeLimit_data()
    {
        // Each paragraph is 300 bytes of UTF-8 (100 characters of three bytes) plus the JSON
        // around it. 190 of them make some 62,700 bytes, below the 65,536 of 64 KB, and 210 make
        // some 69,300, above it.
        QTest::addColumn<int>("paragraphs"); // of 100 CJK characters, about 330 bytes as nodes
        QTest::addColumn<bool>("sent");
        QTest::newRow("under 64 KB") << 190 << true;
        QTest::newRow("over 64 KB") << 210 << false;
    }
    void telegraphKeepsWithinItsSizeLimit()
    {
        QFETCH(int, paragraphs);
        QFETCH(bool, sent);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("telegraph"), folder);
        WebDataParam data = article();
        data.DataContent.clear();
        for (int i = 0; i < paragraphs; ++i)
            data.DataContent += QStringLiteral("<p>") + QString(100, QChar(0x4E2D)) + QStringLiteral("</p>\n");
        const Outcome o = service->post(data);
        QVERIFY2(o.published == sent, qPrintable(o.text + o.error));
        QVERIFY(!o.raised);
        // The size is checked on the converted nodes before anything is sent, so the article that
        // is too long costs no request.
        QCOMPARE(service->server->requestCount(), sent ? 1 : 0);
        if (!sent)
            QVERIFY2(o.text.contains(QStringLiteral("64 KB")), qPrintable(o.text));
    }

    // Telegraph takes h3 and h4 only, and no alt attribute: the article's two heading
    // levels stay apart and the alt text arrives as the image's caption.
    void telegraphKeepsHeadingLevelsAndAltText()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("telegraph"), folder);
        WebDataParam data = article();
        data.DataContent = QStringLiteral("<h2>章</h2><p>a</p><h3>节</h3><p><img src=\"https://i.example/x.png\" "
                                          "alt=\"示意图\"></p>");
        const Outcome o = service->post(data);
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        const QJsonArray content = service->as<Doubles::TelegraphDouble>().pages().at(0).content;
        // Written with single quotes for readability and turned into JSON by the replacement, so
        // no text in the expected nodes may hold an apostrophe.
        const QJsonArray expected = QJsonDocument::fromJson(
            QStringLiteral("[{'tag':'h3','children':['章']},{'tag':'p','children':['a']},"
                           "{'tag':'h4','children':['节']},{'tag':'figure','children':[{'tag':'img',"
                           "'attrs':{'src':'https://i.example/x.png'}},{'tag':'figcaption','children':['示意图']}]}]")
                .replace(QLatin1Char('\''), QLatin1Char('"'))
                .toUtf8())
                                        .array();
        // Compares the arrays themselves, so the order of members in an object does not matter
        // while the order of the nodes does.
        QVERIFY2(content == expected, QJsonDocument(content).toJson(QJsonDocument::Compact).constData());
    }

    void telegraphCutsALongTitle()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("telegraph"), folder);
        // 255 characters and an emoji across the 256th: the pair is not split.
        const QString title = QString(255, QLatin1Char('t')) + QStringLiteral("😀 tail");
        // The title is 262 UTF-16 units long: 255 letters, two for the emoji, five for the rest. A
        // cut at exactly 256 would keep the first half of the emoji, so the routine must stop one
        // unit earlier.
        const Outcome o = service->post(article(title));
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(service->stored().at(0).title, QString(255, QLatin1Char('t')));
    }

    // ---- Ghost -------------------------------------------------------------------------

    void ghostSignsEachRequest()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("ghost"), folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        QVERIFY(service->post(article(QStringLiteral("two"))).published);
        const auto requests = service->server->requests();
        QCOMPARE(requests.size(), 2);
        for (const auto &r : requests) {
            // source=html tells Ghost that the post's content comes as HTML; each post has to
            // carry it in the query.
            QCOMPARE(QUrlQuery(QUrl::fromEncoded(r.target)).queryItemValue(QStringLiteral("source")),
                QStringLiteral("html"));
            // mid(6) drops the scheme word "Ghost" and its space. A JWT is header, payload and
            // signature joined by dots, and base64url text holds no dot, so the split gives
            // exactly three parts.
            const QList<QByteArray> parts = r.header("Authorization").mid(6).split('.');
            QCOMPARE(parts.size(), 3);
            const QJsonObject header
                = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding)).object();
            const QJsonObject payload
                = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
            QCOMPARE(header.value(QLatin1String("kid")).toString(), GhostKeyId);
            // The token runs for 300 seconds. Ghost accepts no more than five minutes, and
            // ghostRefusesAnOutdatedToken depends on this length.
            QCOMPARE(payload.value(QLatin1String("exp")).toInteger() - payload.value(QLatin1String("iat")).toInteger(),
                qint64(300));
            QVERIFY(!r.body.contains(service->password.toUtf8()));
        }
        // The parts above are only read, not verified. That the signature holds is shown by the
        // double, which checks it and would have noted a refusal.
        QVERIFY(service->as<Doubles::GhostDouble>().lastRefusal().isEmpty());
    }

    void ghostRefusesAnOutdatedToken()
    {
        // What the double (as Ghost) says of a token signed five minutes ago and more.
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("ghost"), folder);
        // Issued 400 seconds ago with a life of 300, so it ran out 100 seconds ago. The key is
        // right, which leaves age as the only ground for refusal.
        const QString old
            = WebSubmit_ghost::adminToken(GhostKeyId, GhostSecret, QDateTime::currentSecsSinceEpoch() - 400);
        QCOMPARE(ghostStatus(*service, old), 401);
        QCOMPARE(service->as<Doubles::GhostDouble>().lastRefusal(), QStringLiteral("jwt expired"));
        // The same key and the same request with a token issued now: the 201 shows that the 401
        // above was due to the time alone.
        const QString fresh = WebSubmit_ghost::adminToken(GhostKeyId, GhostSecret, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(ghostStatus(*service, fresh), 201);
    }

    void ghostRefusesAMalformedKeyBeforeSending_data()
    {
        // QByteArray::fromHex skips characters that are no hex digits and does not report them, so
        // the routine has to check the secret itself; "zz" would otherwise become an empty secret,
        // and three digits do not fill whole bytes.
        QTest::addColumn<QString>("key");
        QTest::newRow("no colon") << QStringLiteral("65a0c0ffee00000000000001a1b2");
        QTest::newRow("odd hex") << QStringLiteral("65a0c0ffee00000000000001:a1b");
        QTest::newRow("not hex") << QStringLiteral("65a0c0ffee00000000000001:zz");
        QTest::newRow("no id") << QStringLiteral(":a1b2");
    }
    void ghostRefusesAMalformedKeyBeforeSending()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("ghost"), folder);
        service->password = key;
        const Outcome o = service->post();
        QVERIFY(!o.published && !o.raised);
        QVERIFY2(o.text.contains(QStringLiteral("id:secret")), qPrintable(o.text));
        // Nothing is sent: the key is refused for its form, with a text that shows the form
        // expected.
        QCOMPARE(service->server->requestCount(), 0);
    }

    void ghostAdminAddressFromTheLoginName_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("address") << QString();
        QTest::newRow("address with /ghost/") << QStringLiteral("/ghost/");
    }
    void ghostAdminAddressFromTheLoginName()
    {
        QFETCH(QString, suffix);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("ghost"), folder);
        // makeService wrote a base_url there, which would be used in place of the login. With the
        // file gone, the address can only come from the login name.
        QFile::remove(folder.file(QStringLiteral("sites.ini")));
        service->login = service->server->baseUrl() + suffix;
        const Outcome o = service->post();
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // Both rows must end at the same target: an address already ending in /ghost/ must not get
        // that part twice.
        QCOMPARE(service->server->requests().at(0).target, QByteArray("/ghost/api/admin/posts/?source=html"));
    }

    // Ghost finds its card as an HTML parser finds comments: the begin marker, the nodes
    // after it, and the end marker among them. Whatever the head text, the body and the
    // tail text hold, what the double received must parse into exactly those two markers,
    // first and last at the top, with every text a reader saw in between; text that needs
    // nothing closed goes as it was written.
    void ghostCardMarkersHoldWhateverTheTextHolds_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("asWritten");
        // The texts a reader must still find after the round trip. The middle one holds "-->" on
        // purpose: it would close any comment that text before it had left open, and so spill or
        // swallow part of the article.
        const QStringList frame { QStringLiteral("开头的话"), QStringLiteral("正文 --> 箭头"),
            QStringLiteral("结尾的话") };
        // Glued together unchanged, the open "<!--" would take in the end marker as its own text,
        // up to the marker's "-->", and the card would have no end. The rows up to the plaintext
        // one each need a change for such a reason; the last two need none.
        QTest::newRow("tail text ending in <!--, body holding -->")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><!--") << frame << false;
        QTest::newRow("comment left open after a dash")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><!-- 备注 --!") << frame << false;
        // HTML parsers also end a comment at "--!>", although that is an error in the markup. Code
        // that looks for "-->" alone would think the first comment still open and misjudge the
        // second.
        QTest::newRow("comment closed by --!>, another left open")
            << QStringLiteral("<p>开头的话</p><!-- a --!><p>正文 --> 箭头</p><p>结尾的话</p><!-- b") << frame << false;
        QTest::newRow("a card end marker of its own")
            << QStringLiteral("<p>开头的话</p><!--kg-card-end: html--><p>正文 --> 箭头</p><p>结尾的话</p>") << frame
            << false;
        QTest::newRow("a card begin marker left open")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><!-- kg-card-begin: html") << frame
            << false;
        // "<!" followed by anything but a comment or doctype opening is read as a comment up to
        // the next ">". Here its text is just that of an end marker, so Ghost would see the card
        // end in the middle.
        QTest::newRow("a marker as a bogus comment")
            << QStringLiteral("<p>开头的话</p><!kg-card-end: html><p>正文 --> 箭头</p><p>结尾的话</p>") << frame
            << false;
        // "<?" also starts such a comment, which would run on to the first ">" after it, the one
        // that closes the end marker. The unfinished doctype in the next row eats the marker in
        // the same way.
        QTest::newRow("tail text ending in <?")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><?php") << frame << false;
        QTest::newRow("tail text ending in <!DOCTYPE")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><!DOCTYPE") << frame << false;
        // "</" with nothing after it is shown as text, so here the reader's text includes it. It
        // must stay visible and yet not join with the marker that follows.
        QTest::newRow("tail text ending in </")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p></")
            << (QStringList(frame) << QStringLiteral("结尾的话</")) << false;
        // An attribute value opened by a quote runs to the next quote, across any markup, and
        // would take the end marker with it.
        QTest::newRow("a tag cut off in its attribute")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><a href=\"https://example.com/")
            << frame << false;
        QTest::newRow("a textarea left open")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><textarea>备注") << frame << false;
        // Inside a script, "<!--" followed by a second "<script" makes the next "</script>" close
        // only the inner one. The element is thus still open at the end, though the text seems to
        // close it.
        QTest::newRow("a script escaped twice, left open")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><script><!--<script>var a;</script>")
            << frame << false;
        QTest::newRow("a comment left open in a noscript")
            << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><p>结尾的话</p><noscript><!-- 无脚本时") << frame
            << false;
        // Once a plaintext element is open, nothing closes it: the rest of the document, markers
        // included, is text to the parser.
        QTest::newRow("plaintext") << QStringLiteral("<p>开头的话</p><p>正文 --> 箭头</p><plaintext><p>结尾的话</p>")
                                   << frame << false;
        QTest::newRow("a closed comment stays")
            << QStringLiteral("<p>开头的话</p><!-- more --><p>正文 --> 箭头</p><p>结尾的话</p>") << frame << true;
        // In an attribute value, a script or a textarea "<!--" opens no comment outside it. A
        // plain search for the characters would change this article without need, so the row
        // insists on the text as written.
        QTest::newRow("<!-- in an attribute and in a script is no comment") << QStringLiteral(
            "<p title=\"<!--\">开头的话</p><script>var s = '<!--';</script><p>正文 --> 箭头</p>"
            "<textarea><!--</textarea><p>结尾的话</p>") << frame << true;
    }
    void ghostCardMarkersHoldWhateverTheTextHolds()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, visible);
        QFETCH(bool, asWritten);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("ghost"), folder);
        WebDataParam data = article(QStringLiteral("卡片"));
        data.DataContent = html;
        const Outcome o = service->post(data);
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        const QString received = service->as<Doubles::GhostDouble>().posts().at(0).html;

        // What the double received is parsed again and judged by its nodes, as searching the
        // string would find markers that a parser sees as text or as part of a comment.
        const HtmlTree tree(received);
        const GumboNode *root = tree.root();
        QVERIFY(root);
        // Gives a null string for no node at all and for a node that is no comment; such a string
        // neither equals a marker nor begins like one, so callers need not ask first.
        const auto commentText = [](const GumboNode *node) {
            return node && node->type == GUMBO_NODE_COMMENT ? QString::fromUtf8(node->v.text.text) : QString();
        };
        const unsigned top = HtmlTree::childCount(root);
        QVERIFY(top >= 2);
        // Compared exactly, without trimming, as the markers the routine writes have no spaces at
        // their ends. The count below trims, so as to catch the article's own looser spellings
        // too.
        QCOMPARE(commentText(HtmlTree::child(root, 0)), QStringLiteral("kg-card-begin: html"));
        QCOMPARE(commentText(HtmlTree::child(root, top - 1)), QStringLiteral("kg-card-end: html"));
        // No other comment anywhere reads as a card marker.
        int markers = 0;
        // Walks the whole tree with a list used as a stack. Nodes come up in no reading order,
        // which does not matter for a count.
        QList<const GumboNode *> pending { root };
        while (!pending.isEmpty()) {
            const GumboNode *node = pending.takeLast();
            markers += commentText(node).trimmed().startsWith(QLatin1String("kg-card-")) ? 1 : 0;
            for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
                pending.append(HtmlTree::child(node, i));
        }
        // The two at the top, and no third at any depth: a marker inside the article would start
        // or end a card in the wrong place.
        QCOMPARE(markers, 2);
        const QString text = HtmlTree::textContent(root);
        for (const QString &words : visible)
            QVERIFY2(text.contains(words), qPrintable(text));
        // Rows that need no closing must arrive byte for byte with just the markers around them; a
        // body tidied through the parser would fail here.
        if (asWritten)
            QCOMPARE(received,
                QStringLiteral("<!--kg-card-begin: html-->") + html + QStringLiteral("<!--kg-card-end: html-->"));
    }

    // ---- AtomPub -----------------------------------------------------------------------

    void atomPubAuthentication_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("auth"); // sites.ini; empty: not set
        QTest::addColumn<QString>("method");
        // Two services with two methods make four rows. The default is Basic, and WSSE is used
        // only when sites.ini asks for it.
        for (const char *key : { "hatena", "livedoor" }) {
            QTest::addRow("%s, default", key) << QString::fromLatin1(key) << QString() << QStringLiteral("basic");
            QTest::addRow("%s, wsse", key)
                << QString::fromLatin1(key) << QStringLiteral("wsse") << QStringLiteral("wsse");
        }
    }
    void atomPubAuthentication()
    {
        QFETCH(QString, key);
        QFETCH(QString, auth);
        QFETCH(QString, method);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        if (!auth.isEmpty())
            writeSitesIni(folder, QStringLiteral("auth=%1\n").arg(auth)); // into the same section
        const Outcome first = service->post(article(QStringLiteral("one")));
        const Outcome second = service->post(article(QStringLiteral("two"))); // a new nonce each time
        QVERIFY2(first.published && second.published, qPrintable(first.text + first.error + second.text));
        const auto entries = service->as<AtomPubDouble>().entries();
        QCOMPARE(entries.size(), 2);
        // The double records the method of each entry it accepted, so both posts are checked: the
        // second must not fall back to the other method.
        QCOMPARE(entries[0].authMethod, method);
        QCOMPARE(entries[1].authMethod, method);
    }

    // A service that confirms the post but names no address readers can open: the post
    // is published with an empty URL and a log line; the API's own addresses are not used.
    // An answer that shows no post at all is no confirmation.
    void successWithoutAnAddressIsPublishedWithoutOne_data()
    {
        // leftOut holds the paths to remove from the create's answer (see leaveOut), and confirmed
        // says if what remains still shows that a post was made.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("dev") << QStringLiteral("devto") << QStringList { QStringLiteral("url") } << true;
        // With the address gone the id is still evidence of an article; with both gone the answer
        // proves nothing, and the routine must not claim success.
        QTest::newRow("dev, not even an id")
            << QStringLiteral("devto") << QStringList { QStringLiteral("url"), QStringLiteral("id") } << false;
        QTest::newRow("qiita") << QStringLiteral("qiita") << QStringList { QStringLiteral("url") } << true;
        QTest::newRow("ghost") << QStringLiteral("ghost") << QStringList { QStringLiteral("posts.0.url") } << true;
        QTest::newRow("ghost, no post") << QStringLiteral("ghost") << QStringList { QStringLiteral("posts.0") }
                                        << false;
        QTest::newRow("mataroa") << QStringLiteral("mataroa") << QStringList { QStringLiteral("url") } << true;
        QTest::newRow("telegraph") << QStringLiteral("telegraph") << QStringList { QStringLiteral("result.url") }
                                   << true;
        // The collection has to go as well: from its address and the slug the routine can build
        // the post's own, as writeasBuildsTheUrlWhenNoneIsSent shows.
        QTest::newRow("write.as") << QStringLiteral("writeas")
                                  << QStringList { QStringLiteral("data.url"), QStringLiteral("data.collection") }
                                  << true;
    }
    void successWithoutAnAddressIsPublishedWithoutOne()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, leftOut);
        QFETCH(bool, confirmed);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // Changes only the answer on its way back. The double has stored the post by then, so the
        // count of one below holds for the unconfirmed rows too.
        service->server->setRewrite(leaveOut(leftOut));
        const qint64 seq = lastLogSeq();
        const Outcome o = service->post();
        QCOMPARE(service->stored().size(), 1);
        if (!confirmed) {
            QVERIFY2(o.raised, qPrintable(o.text));
            return;
        }
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        QCOMPARE(o.text, QString());
        QVERIFY(logSince(seq).join(QLatin1Char('\n')).contains(QStringLiteral("记录为空网址")));
    }

    // DEV refuses more than its limit of published articles within 30 seconds (429 with
    // Retry-After): the post is refused for now, with the delay in the operator's words.
    void devRateLimitSaysWhenToTryAgain()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("devto"), folder);
        // A limit of 0 still lets one article through: the double refuses when more than the limit
        // were published lately, so the first meets a count of 0 and the second a count of 1.
        service->as<Doubles::ForemDouble>().setPublishLimit(0);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        const Outcome o = service->post(article(QStringLiteral("two")));
        QVERIFY2(!o.published && !o.raised, qPrintable(o.text + o.error));
        QVERIFY2(o.text.contains(QStringLiteral("请求过于频繁，请 30 秒后再试")), qPrintable(o.text));
        // The service's own words follow the delay, and are not replaced by it.
        QVERIFY(o.text.contains(QStringLiteral("Rate limit reached")));
        QCOMPARE(service->stored().size(), 1);
    }

    // A 429 (or a 503 that names a Retry-After) from any of these services is a refusal
    // for now, with the delay it asks for; a 503 without one stays a server error.
    void rateRefusalsOfEveryKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter"); // empty: none
        QTest::addColumn<QString>("says"); // empty: raised as a server error
        QTest::newRow("qiita 429") << QStringLiteral("qiita") << 429 << QByteArray("120")
                                   << QStringLiteral("请 120 秒后再试");
        // With no delay given by the service the routine names 60 seconds itself.
        QTest::newRow("mataroa 429 without Retry-After")
            << QStringLiteral("mataroa") << 429 << QByteArray() << QStringLiteral("请 60 秒后再试");
        QTest::newRow("telegraph 503 with Retry-After")
            << QStringLiteral("telegraph") << 503 << QByteArray("45") << QStringLiteral("请 45 秒后再试");
        QTest::newRow("hatena 429") << QStringLiteral("hatena") << 429 << QByteArray("5")
                                    << QStringLiteral("请 5 秒后再试");
        // A 503 alone does not say that waiting helps, so it is raised like any other server
        // error.
        QTest::newRow("micro.blog 503 without Retry-After")
            << QStringLiteral("microblog") << 503 << QByteArray() << QString();
    }
    void rateRefusalsOfEveryKind()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QString, says);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // Replaces the status of every answer, whatever the double decided. The double may have
        // stored the post all the same, so this test makes no claim about what is stored.
        service->server->setRewrite([status, retryAfter](const httplib::Request &, httplib::Response &response) {
            response.status = status;
            response.set_content("{\"message\": \"too many requests\"}", "application/json");
            if (!retryAfter.isEmpty())
                response.set_header("Retry-After", retryAfter.toStdString());
        });
        const Outcome o = service->post();
        QVERIFY(!o.published);
        if (says.isEmpty()) {
            QVERIFY2(o.raised, qPrintable(o.text));
            return;
        }
        QVERIFY2(!o.raised && o.text.contains(says), qPrintable(o.text + o.error));
    }

    void atomPubReadsTheMemberWhenTheAlternateIsMissing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("memberElsewhere");
        QTest::newRow("hatena") << QStringLiteral("hatena") << false;
        QTest::newRow("livedoor") << QStringLiteral("livedoor") << false;
        QTest::newRow("member on another server: not asked") << QStringLiteral("livedoor") << true;
    }
    void atomPubReadsTheMemberWhenTheAlternateIsMissing()
    {
        QFETCH(QString, key);
        QFETCH(bool, memberElsewhere);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        auto &atom = service->as<AtomPubDouble>();
        // The create's answer then has no link to the page readers open, only the entry's own
        // address in the API. The routine reads the entry there once and takes the link from it.
        atom.setOmitAlternate(true);
        // The member address now names another server than the one sites.ini gives. The routine
        // must not follow it there with the account's request.
        if (memberElsewhere)
            atom.setMemberOrigin(QStringLiteral("http://127.0.0.2:9"));
        const Outcome o = service->post();
        if (memberElsewhere) {
            // Stored, with no page address to be had: published without one.
            QVERIFY2(o.published && o.text.isEmpty(), qPrintable(o.text + o.error));
            // One request, the create itself: no read of the member was tried on this server
            // either.
            QCOMPARE(atom.requestCount(), 1);
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(atom.memberReads(), 1);
        QCOMPARE(o.text, atom.entries().at(0).url);
    }

    // A 201 whose entry is cut off: the entry exists, so its address is read from the
    // member URI in Location. Only when that fails too is the post unconfirmed (raised,
    // saying it may have been published), never sent again as a plain failure.
    void atomPubRecoversACutOffCreateAnswer_data()
    {
        // Two conditions decide the row: the address of the entry must be in Location, and reading
        // it must work. If either is missing, the post stays unconfirmed.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("memberFails");
        QTest::addColumn<bool>("withLocation");
        QTest::newRow("hatena: read from Location") << QStringLiteral("hatena") << false << true;
        QTest::newRow("livedoor: read from Location") << QStringLiteral("livedoor") << false << true;
        QTest::newRow("member read fails too") << QStringLiteral("hatena") << true << true;
        QTest::newRow("no Location to read") << QStringLiteral("livedoor") << false << false;
    }
    void atomPubRecoversACutOffCreateAnswer()
    {
        QFETCH(QString, key);
        QFETCH(bool, memberFails);
        QFETCH(bool, withLocation);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        auto &atom = service->as<AtomPubDouble>();
        atom.setRewrite([memberFails, withLocation](const httplib::Request &request, httplib::Response &response) {
            if (request.method == "POST") {
                // Half the XML cannot be parsed as an entry, though status and headers are whole.
                // The 201 therefore still says that something was created.
                response.body = response.body.substr(0, response.body.size() / 2); // cut mid-entry
                if (!withLocation)
                    response.headers.erase("Location");
            } else if (memberFails) {
                // Only the read that follows the create gets here; the create itself has already
                // been answered with its cut-off 201.
                response.status = 500;
                response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
            }
        });
        const Outcome o = service->post();
        const auto entries = atom.entries();
        // One entry in every row, including those that raise: the routine does not send the
        // article again to get a better answer, which would publish it twice.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(atom.memberReads(), withLocation ? 1 : 0);
        if (memberFails || !withLocation) {
            QVERIFY2(o.raised && !o.published, qPrintable(o.text));
            // The text warns that the article may be online already and names the 201, so that the
            // operator looks before posting again.
            QVERIFY2(o.error.contains(QStringLiteral("文章可能已经发布")), qPrintable(o.error));
            QVERIFY(o.error.contains(QStringLiteral("HTTP 201")));
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(o.text, entries.at(0).url);
    }

    void atomPubLoginNameForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("says");
        // Tells the two kinds of refusal apart: 0 where the login is not of the form user/blog and
        // nothing is sent, 1 where the form is right and the service answers that it has no such
        // blog.
        QTest::addColumn<int>("requests");
        QTest::newRow("no blog") << QStringLiteral("hatena") << QStringLiteral("alice") << QStringLiteral("登录名")
                                 << 0;
        QTest::newRow("too many parts") << QStringLiteral("hatena") << QStringLiteral("alice/a/b")
                                        << QStringLiteral("登录名") << 0;
        QTest::newRow("unknown blog") << QStringLiteral("hatena") << QStringLiteral("alice/bob.hatenablog.com")
                                      << QStringLiteral("HTTP 404") << 1;
        QTest::newRow("livedoor, unknown blog")
            << QStringLiteral("livedoor") << QStringLiteral("alice/nope") << QStringLiteral("HTTP 404") << 1;
    }
    void atomPubLoginNameForms()
    {
        QFETCH(QString, key);
        QFETCH(QString, login);
        QFETCH(QString, says);
        QFETCH(int, requests);
        TempDataFolder folder(false);
        auto service = makeService(key, folder);
        service->login = login;
        const Outcome o = service->post();
        QVERIFY(!o.published && !o.raised);
        QVERIFY2(o.text.contains(says), qPrintable(o.text));
        QCOMPARE(service->server->requestCount(), requests);
    }

    // ---- Micro.blog, Qiita, DEV ---------------------------------------------------------

    void microblogDestination_data()
    {
        // A login without a dot is a user name and leaves the choice to the service. A host or an
        // address names the blog; it is brought into the form the service lists, with https in
        // front and a slash at the end.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("blog"); // where it went; empty: refused
        QTest::newRow("username: the default blog")
            << QStringLiteral("alice") << QStringLiteral("https://alice.micro.blog/");
        QTest::newRow("blog host") << QStringLiteral("notes.example.com")
                                   << QStringLiteral("https://notes.example.com/");
        QTest::newRow("blog address") << QStringLiteral("https://alice.micro.blog")
                                      << QStringLiteral("https://alice.micro.blog/");
        QTest::newRow("not one of the account's blogs") << QStringLiteral("bob.micro.blog") << QString();
    }
    void microblogDestination()
    {
        QFETCH(QString, login);
        QFETCH(QString, blog);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("microblog"), folder);
        service->login = login;
        const Outcome o = service->post();
        const auto entries = service->as<Doubles::MicropubDouble>().entries();
        if (blog.isEmpty()) {
            QVERIFY(!o.published && !o.raised);
            // The refusal comes from the service, which names the parameter it did not accept; the
            // post must not end up on the default blog in its place.
            QVERIFY2(o.text.contains(QStringLiteral("mp-destination")), qPrintable(o.text));
            QVERIFY(entries.isEmpty());
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(entries.at(0).blog, blog);
        QVERIFY(o.text.startsWith(blog));
    }

    void tagLimits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tags");
        // 0 and -1 are different ends: DEV publishes an article without tags, while Qiita needs at
        // least one and the routine refuses before any request. Tags beyond a limit are dropped,
        // so six become five at Qiita and five become four at DEV.
        QTest::addColumn<int>("sent"); // -1: refused before sending
        QTest::newRow("qiita needs a tag") << QStringLiteral("qiita") << QString() << -1;
        QTest::newRow("qiita takes five") << QStringLiteral("qiita") << QStringLiteral("a,b,c,d,e,f") << 5;
        QTest::newRow("dev takes four") << QStringLiteral("devto") << QStringLiteral("a,b,c,d,e") << 4;
        QTest::newRow("dev without tags") << QStringLiteral("devto") << QString() << 0;
    }
    void tagLimits()
    {
        QFETCH(QString, key);
        QFETCH(QString, tags);
        QFETCH(int, sent);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        const Outcome o = service->post(article(QStringLiteral("标题"), tags));
        QCOMPARE(o.published, sent >= 0);
        if (sent < 0) {
            QVERIFY2(o.text.contains(QStringLiteral("标签")), qPrintable(o.text));
            QCOMPARE(service->server->requestCount(), 0);
            return;
        }
        QCOMPARE(service->stored().at(0).tags.size(), sent);
    }

    // What a service refuses for a rule known beforehand is what the send plan asks
    // (Routines::knownRefusal), and its Post ends with that very failure before any request;
    // an article the rule lets through is the double's to publish.
    void knownRefusalsArePostsOwn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("says"); // part of the refusal; empty: none
        const QString body = QStringLiteral("<p>正文</p>");
        QString big;
        // Each paragraph is 1017 letters and the seven characters of its tags, 1024 in all, so 70
        // of them make 71,680 bytes of HTML. As Telegraph's nodes they are a little longer still,
        // well above 65,536.
        for (int k = 0; k < 70; ++k)
            big += QStringLiteral("<p>%1</p>").arg(QString(1017, QLatin1Char('x')));
        QTest::newRow("qiita, no tags") << QStringLiteral("qiita") << QStringLiteral("标题") << body << QString()
                                        << QStringLiteral("至少要有一个标签");
        QTest::newRow("qiita, no title") << QStringLiteral("qiita") << QStringLiteral("  ") << body
                                         << QStringLiteral("Qt") << QStringLiteral("标题为空");
        QTest::newRow("qiita, no body") << QStringLiteral("qiita") << QStringLiteral("标题")
                                        << QStringLiteral("<p> </p>") << QStringLiteral("Qt")
                                        << QStringLiteral("正文转换后为空");
        QTest::newRow("qiita, all there")
            << QStringLiteral("qiita") << QStringLiteral("标题") << body << QStringLiteral("Qt") << QString();
        QTest::newRow("telegraph, no title")
            << QStringLiteral("telegraph") << QString() << body << QString() << QStringLiteral("标题为空");
        // The HTML is not empty, but a script leaves no text or image once converted. The rule is
        // about the converted body, as in Qiita's row with a blank paragraph.
        QTest::newRow("telegraph, no body")
            << QStringLiteral("telegraph") << QStringLiteral("标题") << QStringLiteral("<script>x</script>")
            << QString() << QStringLiteral("正文转换后为空");
        QTest::newRow("telegraph, above 64 KB") << QStringLiteral("telegraph") << QStringLiteral("标题") << big
                                                << QString() << QStringLiteral("超过 Telegraph 每篇 64 KB 的上限");
        QTest::newRow("telegraph, no tags needed")
            << QStringLiteral("telegraph") << QStringLiteral("标题") << body << QString() << QString();
        // An article without tags that Qiita would refuse: the rules belong to the service, so the
        // same call gives no refusal for DEV.
        QTest::newRow("dev: no such rule")
            << QStringLiteral("devto") << QStringLiteral("标题") << body << QString() << QString();
    }
    void knownRefusalsArePostsOwn()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, tags);
        QFETCH(QString, says);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        const WebDataParam data { QStringLiteral("7"), title, body, tags };
        const QString refusal = Harbek::WebSubmit::Routines::knownRefusal(key, data);
        // The row holds only a part of the expected text. Rows without one require that no refusal
        // is given at all.
        QVERIFY2(says.isEmpty() ? refusal.isEmpty() : refusal.contains(says), qPrintable(refusal));
        const Outcome o = service->post(data);
        if (says.isEmpty()) {
            QVERIFY2(o.published, qPrintable(o.text + o.error));
            return;
        }
        QVERIFY(!o.published && !o.raised);
        // The whole text must be equal, not just similar: what the plan shows beforehand and what
        // Post returns have to come from one rule, or the two would drift apart.
        QCOMPARE(o.text, refusal);
        QCOMPARE(service->server->requestCount(), 0);
    }

    // DEV fails the whole article for one tag it does not take (422, nothing published);
    // Qiita takes no space in a tag name. The doubles refuse what the services refuse.
    void doublesRefuseTagsTheServicesRefuse_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("status");
        QTest::newRow("dev: C++") << QStringLiteral("devto") << QStringLiteral("C++") << 422;
        QTest::newRow("dev: two words") << QStringLiteral("devto") << QStringLiteral("web dev") << 422;
        // One letter more than the 30 that DEV takes.
        QTest::newRow("dev: 31 letters") << QStringLiteral("devto") << QString(31, QLatin1Char('a')) << 422;
        QTest::newRow("dev: CJK letters") << QStringLiteral("devto") << QStringLiteral("编程") << 201;
        QTest::newRow("qiita: two words") << QStringLiteral("qiita") << QStringLiteral("web dev") << 400;
        QTest::newRow("qiita: one word") << QStringLiteral("qiita") << QStringLiteral("webdev") << 201;
    }
    void doublesRefuseTagsTheServicesRefuse()
    {
        QFETCH(QString, key);
        QFETCH(QString, tag);
        QFETCH(int, status);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        std::pair<int, QByteArray> answer;
        // DEV takes the tags as one string, Qiita as a list of objects with a name and versions,
        // so each service needs a body of its own. Title and text are just enough for the tag to
        // be the only thing that can be refused.
        if (key == QLatin1String("devto")) {
            const QJsonObject article { { QStringLiteral("title"), QStringLiteral("t") },
                { QStringLiteral("body_markdown"), QStringLiteral("b") }, { QStringLiteral("tags"), tag } };
            answer = rawPost(*service, QStringLiteral("/api/articles"), { { QStringLiteral("article"), article } },
                { { QByteArrayLiteral("api-key"), service->password.toUtf8() } });
        } else {
            const QJsonObject item { { QStringLiteral("title"), QStringLiteral("t") },
                { QStringLiteral("body"), QStringLiteral("b") },
                { QStringLiteral("tags"),
                    QJsonArray { QJsonObject {
                        { QStringLiteral("name"), tag }, { QStringLiteral("versions"), QJsonArray() } } } } };
            answer = rawPost(*service, QStringLiteral("/api/v2/items"), item, { JsonApi::bearer(service->password) });
        }
        QVERIFY2(answer.first == status, answer.second.constData());
        // A refused tag must keep the whole article out, not merely the tag: that is why the
        // routines clean up tags before sending.
        QCOMPARE(service->stored().size(), status == 201 ? 1 : 0);
    }

    // Tags in the form each one-word service takes: the table of common names, then the
    // letters and digits; what cannot be made valid (or repeats a tag) is dropped and
    // logged, and the post still goes out.
    void tagsAreMadeWhatTheServiceTakes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("stored"); // empty: refused before sending
        QTest::addColumn<QStringList>("logged"); // texts the log line must hold
        const QStringList none;
        QTest::newRow("dev: symbols and spaces")
            << QStringLiteral("devto") << QStringLiteral("C++, web dev, C#, node.js")
            << QStringList { QStringLiteral("cpp"), QStringLiteral("webdev"), QStringLiteral("csharp"),
                   QStringLiteral("nodejs") }
            << QStringList { QStringLiteral("C++ → cpp"), QStringLiteral("web dev → webdev") };
        // The separators are full-width semicolons. "Rust" becomes "rust", "RUST!" becomes the
        // same and is dropped as a repeat, and "!!!" has no letter or digit left; both dropped
        // tags must be named in the log as they were typed.
        QTest::newRow("dev: lowercase, repeats and empties dropped")
            << QStringLiteral("devto") << QStringLiteral("Rust；RUST!；!!!") << QStringList { QStringLiteral("rust") }
            << QStringList { QStringLiteral("!!!"), QStringLiteral("RUST!") };
        QTest::newRow("dev: letters of any script, versions kept")
            << QStringLiteral("devto") << QStringLiteral("编程, C++17, .NET")
            << QStringList { QStringLiteral("编程"), QStringLiteral("cpp17"), QStringLiteral("dotnet") }
            << QStringList { QStringLiteral("C++17 → cpp17") };
        // Without its hyphen the first tag has 34 letters, above the limit of 30, and is dropped
        // before tags are counted. So "a" to "d" fill DEV's four places, and "e" is logged as the
        // one beyond them.
        QTest::newRow("dev: too long dropped, the next one takes the place")
            << QStringLiteral("devto") << QStringLiteral("abcdefghijklmnopqrstuvwxyz-abcdefgh, a, b, c, d, e")
            << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }
            << QStringList { QStringLiteral("30"), QStringLiteral("e（") };
        // Keeping only letters and digits would turn C++ and C# both into "c"; the table of common
        // names is applied first so that they stay two tags.
        QTest::newRow("write.as: C++ and C# stay apart")
            << QStringLiteral("writeas") << QStringLiteral("C++, C#, F#")
            << QStringList { QStringLiteral("cpp"), QStringLiteral("csharp"), QStringLiteral("fsharp") }
            << QStringList { QStringLiteral("C# → csharp") };
        QTest::newRow("write.as: a collision is dropped")
            << QStringLiteral("writeas") << QStringLiteral("c++, cpp, ???") << QStringList { QStringLiteral("cpp") }
            << QStringList { QStringLiteral("cpp（"), QStringLiteral("???") };
        QTest::newRow("qiita: one word each, case kept")
            << QStringLiteral("qiita") << QStringLiteral("web dev, C++, Python")
            << QStringList { QStringLiteral("webdev"), QStringLiteral("cpp"), QStringLiteral("Python") }
            << QStringList { QStringLiteral("web dev → webdev") };
        // Tags were given, but none survives, which for Qiita is the same as having none: the
        // article is refused before a request.
        QTest::newRow("qiita: nothing usable left")
            << QStringLiteral("qiita") << QStringLiteral("!!!, ***") << none << QStringList { QStringLiteral("!!!") };
    }
    void tagsAreMadeWhatTheServiceTakes()
    {
        QFETCH(QString, key);
        QFETCH(QString, tags);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, logged);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // Read before the post, so that only lines logged from here on are searched.
        const qint64 seq = lastLogSeq();
        const Outcome o = service->post(article(QStringLiteral("标题"), tags));
        const QString log = logSince(seq).join(QLatin1Char('\n'));
        // Checked before the split into sent and refused, so the refused row too must say in the
        // log which tags it lost.
        for (const QString &text : logged)
            QVERIFY2(log.contains(text), qPrintable(log));
        if (stored.isEmpty()) {
            QVERIFY(!o.published && !o.raised);
            QCOMPARE(service->server->requestCount(), 0);
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // Compares order as well: the tags arrive in the order they were typed, with the dropped
        // ones closed up.
        QCOMPARE(service->stored().at(0).tags, stored);
    }
};

// The moc include after this has to stay at the end of the file: the class with Q_OBJECT is
// declared in a .cpp, so its generated code must be compiled here, after the full class is known.
POSTLOOM_TEST(WebSubmitApiRoutinesTest)
#include "WebSubmitApiRoutinesTest.moc"
