#pragma once

#include "sdk/WebSubmit/http/HttpClient.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace Harbek::WebSubmit {

// A service's "not so fast": HTTP 429, or a 503 that names a Retry-After (the form RFC 9110
// gives both). Nothing was created; the service asks to be called again after a delay.
struct RateLimit final
{
    // The delay when a 429 names none (or none that can be read).
    static constexpr std::chrono::seconds DefaultDelay { 60 };

    // The delay `response` asks for; nullopt when it is no rate refusal.
    static std::optional<std::chrono::seconds> of(
        const HttpResponse &response, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // A Retry-After value: delay-seconds or an HTTP date (counted from `now`, never below
    // zero); nullopt when it is neither.
    static std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray &value, const QDateTime &now);

    // The operator's words for it: "请求过于频繁，请 N 秒后再试".
    static QString advice(std::chrono::seconds delay);
    // `fault` as a rate refusal: its message with the advice, and the delay kept.
    static ServiceFault limited(const ServiceFault &fault, std::chrono::seconds delay);
};

} // namespace Harbek::WebSubmit
