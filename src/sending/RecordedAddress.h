#pragma once

#include <QString>
#include <QStringList>

// The address a published post is recorded with. Later posts link to the recorded
// addresses and every list shows them, so what a service gives back is kept only when it is
// a page of that service a reader can open:
// - an absolute http(s) address with a host (Helper::WebUrl): never javascript:, data:, a
//   path without a host (`/p/1`) or one without a scheme (`//evil.example/p`);
// - whose host is one of the service's for the account (Service::addressHosts) or below one;
// - at most MaxLength characters long: no post's address comes near 2,048 characters (the
//   sitemap protocol's limit for an address), so a megabyte of URL is not kept.
// Anything else is recorded as no address, after a line (label 发布成功) that names the
// account and what was refused, shown safely (its start, with the characters that drive a
// terminal shown as text).
namespace RecordedAddress {

inline constexpr qsizetype MaxLength = 2048;

// `url` when it passes the rules above for `hosts`; else empty text, after the log line.
// Empty text stays empty without a line (the routine said why it had no address).
// Thread-safe.
QString kept(const QString &url, const QString &account, const QStringList &hosts);

} // namespace RecordedAddress
