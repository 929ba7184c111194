#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/Redaction.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace Harbek::WebSubmit {

const QString RoutineSupport::MissingAddress = QStringLiteral("检查的地址不存在，请核对站点设置");

namespace {

// Per thread, as the HttpJournal: a post runs on one thread from its request to its outcome.
thread_local std::optional<AccountHealth::Kind> t_lastRefusal;

// What `rule` reads in a refusal; a rate refusal is that, whatever else it says.
std::optional<AccountHealth::Kind> readRefusal(const RefusalRule &rule, const ServiceFault &fault)
{
    if (!rule || fault.retryAfter())
        return std::nullopt;
    return rule(fault);
}

} // namespace

bool RoutineSupport::run(QVariantList &args,
    const std::function<PostOutcome(const WebUserParam &, const WebDataParam &)> &body, const RefusalRule &rule)
{
    clearRefusal();
    if (args.size() != 3 || !args.at(0).canConvert<WebUserParam>() || !args.at(1).canConvert<WebDataParam>())
        throw PostError(QStringLiteral("发布程序的参数应为 [账号, 文章, 空文本]"));
    const WebUserParam user = args.at(0).value<WebUserParam>();
    const WebDataParam data = args.at(1).value<WebDataParam>();
    const AccountProxy::Scope route(user.Proxy);
    PostOutcome outcome;
    try {
        outcome = body(user, data);
    } catch (const ServiceFault &fault) {
        outcome = PostOutcome::failed(fault.message());
        t_lastRefusal = readRefusal(rule, fault);
    }
    // A refusal may quote the service in words no request of ours went through (a field of
    // its answer): it leaves as every service text does, the password masked and nothing in
    // it that drives a terminal. An address passes on as it is, to be judged as one.
    args[2] = outcome.published ? outcome.text : Redaction::clean(outcome.text, { user.UserPass });
    return outcome.published;
}

std::optional<AccountHealth::Kind> RoutineSupport::lastRefusal()
{
    return t_lastRefusal;
}

void RoutineSupport::clearRefusal()
{
    t_lastRefusal.reset();
}

bool RoutineSupport::runFind(
    QVariantList &args, const std::function<std::optional<QString>(const WebUserParam &, const FindQuery &)> &body)
{
    if (args.size() != 3 || !args.at(0).canConvert<WebUserParam>() || !args.at(1).canConvert<FindQuery>())
        throw PostError(QStringLiteral("查找方法的参数应为 [账号, 查找条件, 空文本]"));
    const WebUserParam user = args.at(0).value<WebUserParam>();
    const AccountProxy::Scope route(user.Proxy);
    std::optional<QString> found;
    try {
        found = body(user, args.at(1).value<FindQuery>());
    } catch (const ServiceFault &fault) {
        throw PostError(fault.message());
    }
    args[2] = found.value_or(QString());
    return found.has_value();
}

AccountHealth RoutineSupport::refusalHealth(const ServiceFault &fault, const RefusalRule &rule)
{
    const HttpJournal journal = HttpClient::journal();
    if (fault.retryAfter() || journal.lastStatus == 429)
        return AccountHealth::of(AccountHealth::Kind::RateLimited, fault.message());
    if (const std::optional<AccountHealth::Kind> kind = readRefusal(rule, fault))
        return AccountHealth::of(*kind, fault.message());
    if (journal.lastStatus == 401)
        return AccountHealth::of(AccountHealth::Kind::BadCredentials, fault.message());
    return AccountHealth::of(AccountHealth::Kind::Error, fault.message());
}

bool RoutineSupport::runCheck(
    QVariantList &args, const std::function<AccountHealth(const WebUserParam &)> &body, const RefusalRule &rule)
{
    if (args.size() != 2 || !args.at(0).canConvert<WebUserParam>())
        throw PostError(QStringLiteral("检查方法的参数应为 [账号, 检查结果]"));
    const WebUserParam user = args.at(0).value<WebUserParam>();
    AccountHealth health;
    try {
        const AccountProxy::Scope route(user.Proxy);
        health = body(user);
    } catch (const Helper::Cancelled &) {
        throw;
    } catch (const ServiceFault &fault) {
        health = refusalHealth(fault, rule);
    } catch (const HttpError &error) {
        const bool noAnswer = error.kind() == HttpError::Kind::Network || error.kind() == HttpError::Kind::Timeout;
        health
            = AccountHealth::of(noAnswer ? AccountHealth::Kind::Network : AccountHealth::Kind::Error, error.message());
    } catch (const std::exception &error) {
        const HttpJournal journal = HttpClient::journal();
        AccountHealth::Kind kind = AccountHealth::Kind::Error;
        if (journal.lastStatus == 429 || (journal.lastStatus == 503 && journal.retryAfter))
            kind = AccountHealth::Kind::RateLimited;
        else if (journal.lastStatus == 401)
            kind = AccountHealth::Kind::BadCredentials;
        health = AccountHealth::of(kind, QString::fromUtf8(error.what()));
    }
    // The proxy failed the check, whatever the routine made of it: the account may be fine,
    // its route is not (never a refused login).
    if (const QString proxyFailure = HttpClient::journal().proxyFailure; !proxyFailure.isEmpty())
        health = AccountHealth::of(AccountHealth::Kind::Proxy, proxyFailure);
    // A 404 names an address that is not there (a base_url pointing elsewhere, a blog or
    // user name the service does not know at that address): something to put right in the
    // settings, not proof that the key or password is wrong, so the account stays in plans.
    if (!health.isOk() && health.kind != AccountHealth::Kind::Network && health.kind != AccountHealth::Kind::Proxy
        && HttpClient::journal().lastStatus == 404)
        health = AccountHealth::of(AccountHealth::Kind::Error, MissingAddress + QStringLiteral("：") + health.reason);
    // The reason is kept and shown like a post's refusal (see run).
    health.reason = Redaction::clean(health.reason, { user.UserPass });
    args[1] = QVariant::fromValue(health);
    return health.isOk();
}

QStringList RoutineSupport::splitTags(const QString &tags)
{
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\r\\n]"));
    QStringList result;
    QSet<QString> seen;
    for (const QString &part : tags.split(separators)) {
        // Also folds inner runs of whitespace. For example, "Qt, qt；C++  tips" followed by a line
        // break splits into four parts and gives "Qt" and "C++ tips": the second is a repeat, the
        // last is empty.
        const QString tag = part.simplified();
        if (tag.isEmpty() || seen.contains(tag.toLower()))
            continue;
        // Compared in lower case, while the result keeps the first spelling typed.
        seen.insert(tag.toLower());
        result << tag;
    }
    return result;
}

bool RoutineSupport::isWebAddress(const QString &url)
{
    // The same rule the send job records addresses by.
    return Helper::WebUrl::isAbsoluteHttp(url.trimmed());
}

PostOutcome RoutineSupport::publishedWithoutAddress(
    const QString &serviceName, const QString &userName, const QString &detail)
{
    Log::ReLog::Put(QStringLiteral("%1 文章已发布，但服务没有给出读者能打开的文章地址（%2），记录为空网址")
                        .arg(serviceName, detail),
        userName);
    // Still a success: reporting a failure here would present an existing post as not made.
    return PostOutcome::ok(QString());
}

QJsonObject RoutineSupport::cachedObject(const QString &webType, const QString &userName)
{
    const QString text = CacheWebUser::GetCache(webType, userName);
    if (text.isEmpty())
        return QJsonObject();
    // Text that does not parse, or whose top level is not an object, also yields an empty object
    // here, so callers need no error path.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

void RoutineSupport::saveObject(const QString &webType, const QString &userName, const QJsonObject &object)
{
    // An empty object is stored as empty text rather than "{}", the form cachedObject turns
    // straight back into an empty object.
    CacheWebUser::SaveCache(webType, userName,
        object.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace Harbek::WebSubmit
