#include "sdk/WebSubmit/routines/WebSubmit_livedoor.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livedoor::Key = QStringLiteral("livedoor");
const QString WebSubmit_livedoor::DisplayName = QStringLiteral("Livedoor Blog");

bool WebSubmit_livedoor::Post(QVariantList &args)
{
    static const AtomPubPosting::Service service { Key, DisplayName,
        QUrl(QStringLiteral("https://livedoor.blogcms.jp")), QStringLiteral("/atompub/{blog}/article"),
        QStringLiteral("livedoor ID/博客名（例如 alice/alice_blog）"), false };
    return RoutineSupport::run(args,
        [](const WebUserParam &user, const WebDataParam &data) { return AtomPubPosting::post(service, user, data); });
}

} // namespace Harbek::WebSubmit
