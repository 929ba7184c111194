#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace Harbek::WebSubmit {

// A posting routine could not complete its exchange with the service: the connection
// failed, the service answered outside its protocol (an HTTP error, a body that is not
// what the protocol promises), or the configuration forbids the request. The send engine
// logs the message; it names the service and what went wrong, never a password or token.
class PostError : public std::runtime_error
{
public:
    explicit PostError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromUtf8(what()); }
};

// The service answered with an HTTP status its protocol does not use for answers.
class HttpStatusError final : public PostError
{
public:
    HttpStatusError(int status, const QString &message)
        : PostError(message)
        , m_status(status)
    { }
    int status() const { return m_status; }

private:
    int m_status;
};

// What a service said "no" with, inside its own protocol (an XML-RPC fault). Routines turn
// it into a false result carrying message(); it never leaves a routine.
class ServiceFault final : public std::runtime_error
{
public:
    // `code` and `serviceText` as the service sent them; `message` the operator's line.
    // `retryAfter`: the service refused for the rate of requests and asked to come back
    // after that long (RateLimit); nothing was created.
    ServiceFault(QString code, QString serviceText, const QString &message,
        std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : std::runtime_error(message.toStdString())
        , m_code(std::move(code))
        , m_serviceText(std::move(serviceText))
        , m_retryAfter(retryAfter)
    { }
    const QString &code() const { return m_code; }
    int intCode() const { return m_code.trimmed().toInt(); }
    const QString &serviceText() const { return m_serviceText; }
    QString message() const { return QString::fromUtf8(what()); }
    const std::optional<std::chrono::seconds> &retryAfter() const { return m_retryAfter; }

private:
    QString m_code;
    QString m_serviceText;
    std::optional<std::chrono::seconds> m_retryAfter;
};

} // namespace Harbek::WebSubmit
