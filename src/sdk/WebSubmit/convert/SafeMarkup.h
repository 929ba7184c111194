#pragma once

#include <gumbo.h>

#include <QString>

#include <optional>

namespace Harbek::WebSubmit::SafeMarkup {

// Which HTML of a body a converter may write back as HTML (Markdown passes raw HTML on to
// the service's page). A list of what is known to be harmless, not of what is known to be
// bad: a spelling the list does not know is never written as a tag.

// Left out together with everything inside: elements that run, embed, load or restyle
// (script, style, iframe, object, embed, svg, math, meta, link, ...).
bool dropsWhole(GumboTag tag);

// Written back as a tag: text-level and block elements with no behaviour of their own.
// Any other element (unknown names included) is unwrapped: its content stays, its tag goes.
bool writesTag(GumboTag tag);

// The value an attribute is written back with, or nothing when it is left out: event
// handlers and unknown attributes go, link and media targets keep only allowed schemes,
// and a style keeps only plain declarations (no url(), no escapes, no at-rules).
std::optional<QString> attribute(GumboTag tag, const QString &name, const QString &value);

} // namespace Harbek::WebSubmit::SafeMarkup
