#pragma once

#include <QString>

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
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// What a service said "no" with, inside its own protocol (an XML-RPC fault). Routines turn
// it into a false result carrying the text; it never leaves a routine.
class ServiceFault final : public std::runtime_error
{
public:
    ServiceFault(QString code, QString text)
        : std::runtime_error(text.toStdString())
        , m_code(std::move(code))
        , m_text(std::move(text))
    {
    }
    const QString &code() const { return m_code; }
    const QString &text() const { return m_text; }
    int intCode() const { return m_code.trimmed().toInt(); }

private:
    QString m_code;
    QString m_text;
};

} // namespace Harbek::WebSubmit
