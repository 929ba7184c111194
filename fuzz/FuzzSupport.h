#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets. A property that does not hold stops the run with its reason;
// libFuzzer then keeps the input that broke it (crash-<hash>) for the regression corpus.

namespace FuzzSupport {

[[noreturn]] inline void fail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// A short, printable excerpt of a text for a failure message.
inline QString excerpt(const QString &text, qsizetype around = 0)
{
    const qsizetype from = std::max<qsizetype>(0, around - 60);
    QString part = text.mid(from, 160);
    part.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QStringLiteral("@%1: \"%2\"").arg(from).arg(part);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::FuzzSupport::fail(#condition, __FILE__, __LINE__, QString());                                            \
    } while (false)

#define FUZZ_CHECK_WHY(condition, detail)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::FuzzSupport::fail(#condition, __FILE__, __LINE__, (detail));                                             \
    } while (false)
