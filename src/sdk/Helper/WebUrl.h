#pragma once

#include <QString>

namespace Harbek::Helper {

// Addresses that end up as link targets in posts (a keyword's link, an earlier post's
// address a service gave back): they must be web pages, never something a browser runs.
struct WebUrl final
{
    // True for an absolute http:// or https:// URL with a host, written without white space
    // or control characters.
    static bool isAbsoluteHttp(const QString &text);
};

} // namespace Harbek::Helper
