#pragma once

#include "sdk/WebSubmit/http/HttpClient.h"

#include <chrono>
#include <optional>

#include <QStringList>
#include <QUrl>

namespace Harbek::WebSubmit {

// The HTTP side that the API routines share: one service's exchanges through HttpClient,
// with the service named in every failure and the account's secrets (password, token, key,
// anything derived from them) masked in every text that leaves. `action` names the step
// ("登录", "发布文章") in the messages.
class ServiceHttp final
{
public:
    explicit ServiceHttp(QString serviceName, QStringList secrets = QStringList());

    const QString &serviceName() const { return m_serviceName; }
    void addSecret(const QString &secret);
    // `text` with every secret (in any escaped form) and every credential field's value
    // replaced by ***, and the characters that drive a terminal shown (Redaction::clean).
    QString redact(QString text) const;

    // Transport failures pass on as HttpError or PostError naming the service, a stop as
    // Helper::Cancelled. Every HTTP status is returned.
    HttpResponse send(const QString &action, const HttpRequest &request) const;

    // The service said no in its own terms: a ServiceFault (which the routine frame turns
    // into a false result) with `code` ("HTTP 401", an error name) and the service's text,
    // masked and cut to one short line. With `retryAfter` it was a rate refusal
    // (RateLimit): the message says when to try again, and the fault keeps the delay.
    [[noreturn]] void refuse(const QString &action, const QString &code, const QString &serviceText,
        std::optional<std::chrono::seconds> retryAfter = std::nullopt) const;
    // An HTTP status the exchange has no answer for (HttpStatusError), with the start of
    // the body.
    [[noreturn]] void statusError(const QString &action, const HttpResponse &response) const;
    // A success whose body is not what the protocol promises (PostError).
    [[noreturn]] void malformed(const QString &action, const HttpResponse &response, const QString &why) const;

    // `base` with `path` appended to its path (base paths carry no trailing slash).
    static QUrl endpoint(const QUrl &base, const QString &path);
    // The start of a body as one line of plain text, tags removed, credential fields masked
    // (Redaction::excerpt); the member form also masks this service's secrets, before the
    // cut, so no part of one is left at the edge.
    static QString excerpt(const QByteArray &body);
    QString excerptOf(const QByteArray &body) const;
    // Whether `credential` can travel in a header as it is: printable ASCII, no spaces.
    static bool isHeaderToken(const QString &credential);
    static bool isSuccess(int status) { return status >= 200 && status < 300; }
    static bool isRefusal(int status) { return status >= 400 && status < 500; }

private:
    QString m_serviceName;
    QStringList m_secrets;
};

} // namespace Harbek::WebSubmit
