/*
 * Reads from a response how long the service wants to be left alone, and builds a ServiceFault
 * that carries that delay both in its text and as a value.
 */
#include "sdk/WebSubmit/http/RateLimit.h"

#include <QLocale>

#include <algorithm>

namespace Harbek::WebSubmit {

std::optional<std::chrono::seconds> RateLimit::of(const HttpResponse &response, const QDateTime &now)
{
    if (response.status != 429 && response.status != 503)
        return std::nullopt;
    const std::optional<std::chrono::seconds> asked
        = parseRetryAfter(response.header(QByteArrayLiteral("Retry-After")), now);
    if (response.status == 503 && !asked)
        return std::nullopt; // an outage, not a limit
    // Only a 429 can still lack a delay here: one with the header "soon" yields 60 seconds, while
    // a 503 with it has already returned nullopt.
    return asked.value_or(DefaultDelay);
}

std::optional<std::chrono::seconds> RateLimit::parseRetryAfter(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    // "-5" yields nullopt; a number too large for qlonglong fails the conversion and then fails as
    // a date too.
    if (isNumber)
        return seconds >= 0 ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    // IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT" (the obsolete forms are not sent today).
    QDateTime when
        = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    // Relabels the parsed clock time as UTC without shifting it; left as local time, the delay
    // would be off by the machine's zone offset.
    when.setTimeSpec(Qt::UTC);
    return std::chrono::seconds(std::max<qint64>(0, now.secsTo(when)));
}

QString RateLimit::advice(std::chrono::seconds delay)
{
    return QStringLiteral("请求过于频繁，请 %1 秒后再试").arg(delay.count());
}

ServiceFault RateLimit::limited(const ServiceFault &fault, std::chrono::seconds delay)
{
    return ServiceFault(
        fault.code(), fault.serviceText(), fault.message() + QStringLiteral("；") + advice(delay), delay);
}

} // namespace Harbek::WebSubmit
