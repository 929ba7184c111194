// The Atom entry reader of the AtomPub routines (Hatena Blog, Livedoor Blog), on any body a
// service might send: refused with a reason, or read; the links it gives are absolute
// addresses, resolved against the address the body came from.

#include "FuzzSupport.h"
#include "sdk/WebSubmit/protocols/AtomPubClient.h"

#include <QUrl>

#include <stdexcept>

using Harbek::WebSubmit::AtomLinks;
using Harbek::WebSubmit::AtomPubClient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QUrl base(QStringLiteral("https://blog.hatena.example/alice/atom/entry/"));
    AtomLinks links;
    try {
        links = AtomPubClient::readLinks(FuzzSupport::bytes(data, size), base);
    } catch (const std::runtime_error &e) {
        FUZZ_CHECK(*e.what() != '\0');
        return 0;
    }
    for (const QString *link : { &links.alternate, &links.edit }) {
        if (link->isEmpty())
            continue;
        const QUrl url(*link);
        FUZZ_CHECK_WHY(url.isValid() && !url.isRelative(), *link);
    }
    return 0;
}
