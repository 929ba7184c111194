#pragma once

#include <QString>

namespace Harbek::WebSubmit::UrlScheme {

// What a URL taken from a body is for in the converted post.
enum class Use {
    Link, // an anchor's target: http, https, mailto, or a URL without a scheme
    Media, // an image, video or frame source: http, https, or a URL without a scheme
};

// The scheme of `url` as a browser finds it, in lower case: white space and control
// characters anywhere are ignored first (a browser drops tabs and line breaks inside a URL
// and C0 characters at its ends; "java\nscript:" is "javascript:"), so no spelling hides a
// scheme. Empty when the URL has none (a relative URL). Entities must be decoded already
// (attribute values from the HTML parser are).
QString of(const QString &url);

// `url` without its control characters and surrounding white space when its scheme is
// allowed for `use`; empty text when it is not (the target is dropped, its text stays).
QString allowed(const QString &url, Use use);

} // namespace Harbek::WebSubmit::UrlScheme
