#include "sdk/WebSubmit/routines/LjPosting.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/LjClient.h"
#include "sdk/WebSubmit/routines/FindSupport.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

namespace Harbek::WebSubmit {

namespace {

struct Login
{
    QString user;
    QString community; // empty: the user's own journal
};

Login parseLogin(const QString &name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return { name.trimmed(), QString() };
    return { name.left(slash).trimmed(), name.mid(slash + 1).trimmed() };
}

// The text each account (on each endpoint, in each journal) was last sent successfully.
class LastPosts
{
public:
    bool isRepeat(const QString &key, const QByteArray &digest)
    {
        std::lock_guard lock(m_mutex);
        return m_last.value(key) == digest;
    }
    void remember(const QString &key, const QByteArray &digest)
    {
        std::lock_guard lock(m_mutex);
        m_last.insert(key, digest);
    }

private:
    std::mutex m_mutex;
    QHash<QString, QByteArray> m_last;
};

LastPosts &lastPosts()
{
    static LastPosts instance;
    return instance;
}

bool validSession(const QString &session)
{
    // The value goes into a Cookie header: printable ASCII without separators only.
    static const QRegularExpression pattern(QStringLiteral("^[!#-+\\--:<-\\[\\]-~]+$"));
    return pattern.match(session).hasMatch();
}

// Runs `call` with the account's way of logging in: a fresh challenge per call (once more
// when it ran out), or the cached session (made with `clear` when there is none, made again
// once when the server no longer takes it).
template<typename Call>
auto withLogin(const LjPosting::Service &service, const WebUserParam &user, const QString &loginUser,
    const QUrl &endpointUrl, const Call &call)
{
    if (service.auth == LjPosting::Auth::ChallengePerPost) {
        const LjClient client(XmlRpcEndpoint(service.displayName, endpointUrl, { user.UserPass }), loginUser);
        for (int attempt = 0;; ++attempt) {
            const LjChallenge challenge = client.getChallenge();
            try {
                return call(client, LjAuth::fromChallenge(challenge, user.UserPass));
            } catch (const ServiceFault &fault) {
                // 105 says so; LiveJournal itself answers an expired challenge with 101,
                // which is taken as expiry only when the challenge's stated life has
                // indeed run out.
                const bool expired = fault.intCode() == 105 || (fault.intCode() == 101 && challenge.expired());
                if (attempt > 0 || !expired)
                    throw;
                Log::ReLog::Put(
                    QStringLiteral("%1 登录挑战已过期，重新获取后再试一次").arg(service.displayName), user.UserName);
            }
        }
    }

    // Cached session: the password travels only when a session is made.
    const LjClient loginClient(XmlRpcEndpoint(service.displayName, endpointUrl, { user.UserPass }), loginUser);
    auto logIn = [&] {
        const QString session = loginClient.sessionGenerate(LjAuth::clear(user.UserPass), true);
        if (!validSession(session))
            throw PostError(QStringLiteral("%1 返回的登录会话格式不对").arg(service.displayName));
        CacheWebUser::SaveCache(service.key, user.UserName, session);
        return session;
    };
    auto callWith = [&](const QString &session) {
        const LjClient client(XmlRpcEndpoint(service.displayName, endpointUrl, { user.UserPass, session }), loginUser);
        return call(client, LjAuth::cookie(session));
    };

    const QString session = CacheWebUser::GetCache(service.key, user.UserName);
    if (session.isEmpty() || !validSession(session))
        return callWith(logIn());
    try {
        return callWith(session);
    } catch (const ServiceFault &fault) {
        // With cookie authentication 101 means the session is no longer accepted.
        if (fault.intCode() != 101)
            throw;
    }
    CacheWebUser::SaveCache(service.key, user.UserName, QString());
    Log::ReLog::Put(QStringLiteral("%1 登录会话已失效，重新登录一次").arg(service.displayName), user.UserName);
    return callWith(logIn());
}

} // namespace

QString LjPosting::entryUrl(const QString &journal, const QString &domain, qint64 itemId, qint64 anum)
{
    QString host = journal.toLower();
    host.replace(QLatin1Char('_'), QLatin1Char('-'));
    return QStringLiteral("https://%1.%2/%3.html").arg(host, domain).arg(itemId * 256 + anum);
}

AccountHealth LjPosting::check(const Service &service, const WebUserParam &user)
{
    const Login login = parseLogin(user.UserName);
    if (login.user.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::BadCredentials, QStringLiteral("%1：登录名为空").arg(service.displayName));
    const QUrl base = SiteConfig::load().baseUrl(service.key, service.defaultBase);
    QUrl endpointUrl = base;
    endpointUrl.setPath(base.path() + QStringLiteral("/interface/xmlrpc"));

    auto judge = [&](const QStringList &journals) {
        if (login.community.isEmpty())
            return AccountHealth::ok();
        for (const QString &journal : journals)
            if (journal.compare(login.community, Qt::CaseInsensitive) == 0)
                return AccountHealth::ok();
        return AccountHealth::of(AccountHealth::Kind::NoPermission,
            QStringLiteral("%1：账号 %2 不能发到社区 %3").arg(service.displayName, login.user, login.community));
    };
    // Signs in as Post does: a fresh challenge, or the cached session renewed once.
    auto logIn = [&] {
        return withLogin(service, user, login.user, endpointUrl,
            [](const LjClient &client, const LjAuth &auth) { return client.login(auth); });
    };

    return judge(logIn());
}

std::optional<AccountHealth::Kind> LjPosting::refusal(const ServiceFault &fault)
{
    switch (fault.intCode()) {
    case 100:
    case 101:
        return AccountHealth::Kind::BadCredentials;
    case 300:
        return AccountHealth::Kind::NoPermission;
    case 151:
    case 305:
    case 307:
    case 308:
    case 309:
        return AccountHealth::Kind::Blocked;
    case 402:
    case 406:
        return AccountHealth::Kind::RateLimited;
    default:
        return std::nullopt;
    }
}

PostOutcome LjPosting::post(const Service &service, const WebUserParam &user, const WebDataParam &data)
{
    const Login login = parseLogin(user.UserName);
    if (login.user.isEmpty())
        return PostOutcome::failed(QStringLiteral("%1：登录名为空").arg(service.displayName));
    const SiteConfig config = SiteConfig::load();
    const QUrl base = config.baseUrl(service.key, service.defaultBase);
    QUrl endpointUrl = base;
    endpointUrl.setPath(base.path() + QStringLiteral("/interface/xmlrpc"));
    const QString domain = config.value(service.key, QStringLiteral("journal_domain"), service.journalDomain);

    LjEntry entry;
    entry.subject = LjClient::subjectLine(data.DataTile);
    entry.html = data.DataContent;
    entry.tags = RoutineSupport::splitTags(data.DataTags);
    entry.usejournal = login.community;
    entry.time = QDateTime::currentDateTime();

    const QString repeatKey = endpointUrl.toString() + QLatin1Char('\n') + login.user.toLower() + QLatin1Char('\n')
        + login.community.toLower();
    // The servers compare subject and text (within one journal), not the tags.
    const QByteArray digest
        = QCryptographicHash::hash((entry.subject + QChar(0) + entry.html).toUtf8(), QCryptographicHash::Sha256);
    if (lastPosts().isRepeat(repeatKey, digest))
        return PostOutcome::failed(
            QStringLiteral("%1：与上一次发到该账号的内容完全相同，服务会把它当作重复提交而不建新文章，已跳过")
                .arg(service.displayName));

    auto finish = [&](const LjPostResult &result) {
        if (result.queued) {
            QString text = QStringLiteral("%1：文章已进入社区 %2 的审核队列，通过审核后才会公开")
                               .arg(service.displayName, login.community.isEmpty() ? login.user : login.community);
            if (!result.message.isEmpty())
                text += QStringLiteral("（%1）").arg(result.message);
            return PostOutcome::failed(text);
        }
        lastPosts().remember(repeatKey, digest);
        if (!result.url.isEmpty())
            return PostOutcome::ok(result.url);
        return PostOutcome::ok(
            entryUrl(login.community.isEmpty() ? login.user : login.community, domain, result.itemId, result.anum));
    };

    // One attempt at posting `entry`, with the account's way of logging in.
    auto send = [&](const LjEntry &entry) -> PostOutcome {
        return withLogin(service, user, login.user, endpointUrl,
            [&](const LjClient &client, const LjAuth &auth) { return finish(client.postEvent(auth, entry)); });
    };

    try {
        return send(entry);
    } catch (const ServiceFault &fault) {
        // 153: the entry is dated before the journal's newest one, as happens when the
        // journal's time zone is ahead of this machine's clock. The server makes that check
        // only in the poster's own journal, and takes the date with "date out of order".
        if (fault.intCode() != 153 || !login.community.isEmpty())
            throw;
    }
    Log::ReLog::Put(QStringLiteral("%1 的日记时间比本机时间晚（已有更晚的文章），本篇按“日期不按顺序”（backdated）发布")
                        .arg(service.displayName),
        user.UserName);
    entry.backdated = true;
    return send(entry);
}

std::optional<QString> LjPosting::find(const Service &service, const WebUserParam &user, const FindQuery &query)
{
    const Login login = parseLogin(user.UserName);
    if (login.user.isEmpty())
        throw PostError(QStringLiteral("%1：登录名为空").arg(service.displayName));
    const SiteConfig config = SiteConfig::load();
    const QUrl base = config.baseUrl(service.key, service.defaultBase);
    QUrl endpointUrl = base;
    endpointUrl.setPath(base.path() + QStringLiteral("/interface/xmlrpc"));
    const QString domain = config.value(service.key, QStringLiteral("journal_domain"), service.journalDomain);
    const QString journal = login.community.isEmpty() ? login.user : login.community;

    const QList<LjEvent> events
        = withLogin(service, user, login.user, endpointUrl, [&](const LjClient &client, const LjAuth &auth) {
              return client.lastEvents(auth, login.community, LastEventsLimit);
          });
    // The subject as post() sent it: the title on one line, cut to the protocol's 255
    // characters; the server keeps it as it came.
    FindQuery sent = query;
    sent.title = LjClient::subjectLine(query.title);
    const QDateTime earliest
        = query.since.isValid() ? query.since.addSecs(-FindSupport::ClockSlackSeconds) : QDateTime();
    bool listReachesEarlier = false;
    for (const LjEvent &event : events) {
        // eventtime is read as local time: the date post() sent, to the minute.
        const QString url
            = RoutineSupport::isWebAddress(event.url) ? event.url : entryUrl(journal, domain, event.itemId, event.anum);
        if (event.eventTime.isValid() && earliest.isValid() && event.eventTime < earliest)
            listReachesEarlier = true;
        if (FindSupport::matches(sent, event.subject, FindSupport::Form::Html, event.event, url, event.eventTime))
            return url;
    }
    if (earliest.isValid() && events.size() >= LastEventsLimit && !listReachesEarlier)
        throw PostError(QStringLiteral("%1 列出的最新 %2 篇都晚于该文章开始发送的时间，无法确定它是否已发布")
                            .arg(service.displayName)
                            .arg(LastEventsLimit));
    return std::nullopt;
}

LjService::LjService(const LjPosting::Service &protocol, RefusalRule refusal)
    : RoutineService(protocol.key, { protocol.journalDomain })
    , m_protocol(protocol)
    , m_refusal(std::move(refusal))
{ }

PostOutcome LjService::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return LjPosting::post(m_protocol, account, article);
}

std::optional<QString> LjService::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return LjPosting::find(m_protocol, account, query);
}

AccountHealth LjService::inspect(const WebUserParam &account) const
{
    return LjPosting::check(m_protocol, account);
}

std::optional<AccountHealth::Kind> LjService::refusal(const ServiceFault &fault) const
{
    return m_refusal ? m_refusal(fault) : std::nullopt;
}

} // namespace Harbek::WebSubmit
