#include "sdk/WebSubmit/http/ServiceHttp.h"

#include "sdk/WebSubmit/http/RateLimit.h"
#include "sdk/WebSubmit/http/Redaction.h"

#include <QRegularExpression>

#include <algorithm>

namespace Harbek::WebSubmit {

ServiceHttp::ServiceHttp(QString serviceName, QStringList secrets)
    : m_serviceName(std::move(serviceName))
{
    for (const QString &s : secrets)
        addSecret(s);
}

void ServiceHttp::addSecret(const QString &secret)
{
    if (secret.isEmpty() || m_secrets.contains(secret))
        return;
    m_secrets << secret;
    // Longest first, so a secret that contains another is masked whole.
    std::sort(
        m_secrets.begin(), m_secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString ServiceHttp::redact(QString text) const
{
    return Redaction::clean(std::move(text), m_secrets);
}

QString ServiceHttp::excerptOf(const QByteArray &body) const
{
    return Redaction::excerpt(body, m_secrets);
}

HttpResponse ServiceHttp::send(const QString &action, const HttpRequest &request) const
{
    try {
        return HttpClient::send(request);
    } catch (const HttpError &e) {
        // HttpError derives from PostError, so its handler must come first; otherwise the rebuilt
        // exception would lose its kind.
        throw HttpError(e.kind(), redact(QStringLiteral("%1 %2：%3").arg(m_serviceName, action, e.message())));
    } catch (const PostError &e) {
        throw PostError(redact(QStringLiteral("%1 %2：%3").arg(m_serviceName, action, e.message())));
    }
}

void ServiceHttp::refuse(const QString &action, const QString &code, const QString &serviceText,
    std::optional<std::chrono::seconds> retryAfter) const
{
    // Masking comes before simplified() because the echoed-header rule stops at a line break, and
    // before the cut so that no secret is split at character 300.
    QString text = redact(serviceText).simplified();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("…");
    const QString shownCode = redact(code);
    QString message = QStringLiteral("%1 %2失败（%3）").arg(m_serviceName, action, shownCode);
    // When the service's text merely repeats the code, it is shown once.
    if (!text.isEmpty() && text != shownCode)
        message += QStringLiteral("：") + text;
    const ServiceFault fault(shownCode, text, message);
    if (retryAfter)
        throw RateLimit::limited(fault, *retryAfter);
    throw fault;
}

void ServiceHttp::statusError(const QString &action, const HttpResponse &response) const
{
    // The body excerpt is filled in last, so a "%3" inside it is not taken for a placeholder.
    throw HttpStatusError(response.status,
        redact(QStringLiteral("%1 %2时服务器返回 HTTP %3：%4")
                   .arg(m_serviceName, action)
                   .arg(response.status)
                   .arg(excerptOf(response.body))));
}

void ServiceHttp::malformed(const QString &action, const HttpResponse &response, const QString &why) const
{
    throw PostError(redact(QStringLiteral("%1 对%2的回应无法识别（HTTP %3，%4）：%5")
                               .arg(m_serviceName, action)
                               .arg(response.status)
                               .arg(why, excerptOf(response.body))));
}

QUrl ServiceHttp::endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    // Appends instead of resolving: base path "/api" with "/posts" gives "/api/posts", whereas
    // resolving would drop "/api".
    url.setPath(base.path() + path);
    return url;
}

bool ServiceHttp::isHeaderToken(const QString &credential)
{
    if (credential.isEmpty())
        return false;
    for (const QChar c : credential) {
        // Besides spaces (0x20), this rejects CR and LF, which would end the header line early.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

QString ServiceHttp::excerpt(const QByteArray &body)
{
    return Redaction::excerpt(body, QStringList());
}

} // namespace Harbek::WebSubmit
