#include "sdk/Helper/WebUrl.h"

#include <QUrl>

namespace Harbek::Helper {

bool WebUrl::isAbsoluteHttp(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        // A browser drops tabs and line breaks inside a URL: "java\nscript:" would be read
        // as a scheme that QUrl here does not see. DEL and the C1 controls (U+009B is a
        // terminal's CSI) belong in no address either.
        if (c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    // Tolerant: a quote or brace in a query is taken as a browser takes it (the link text
    // escapes it); what hides a scheme was refused above.
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace Harbek::Helper
