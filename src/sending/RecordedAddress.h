#pragma once

#include <QString>

// The address a published post is recorded with. Later posts link to the recorded
// addresses and every list shows them; no post's address comes near 2,048 characters (the
// sitemap protocol's limit for an address), so a longer one a service gives back (a megabyte
// of URL) is not kept: the post is recorded without an address, and a line says so.
namespace RecordedAddress {

inline constexpr qsizetype MaxLength = 2048;

// `url` when it is at most MaxLength characters long; else empty text, after a log line
// (label 发布成功) that names `account` and the length. Thread-safe.
QString kept(const QString &url, const QString &account);

} // namespace RecordedAddress
