#include "sdk/WebSubmit/routines/WebSubmit_hatena.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_hatena::Key = QStringLiteral("hatena");
const QString WebSubmit_hatena::DisplayName = QStringLiteral("Hatena Blog");

bool WebSubmit_hatena::Post(QVariantList &args)
{
    static const AtomPubPosting::Service service { Key, DisplayName, QUrl(QStringLiteral("https://blog.hatena.ne.jp")),
        QStringLiteral("/{user}/{blog}/atom/entry"),
        QStringLiteral("Hatena ID/博客 ID（例如 alice/alice.hatenablog.com）"), true };
    return RoutineSupport::run(args,
        [](const WebUserParam &user, const WebDataParam &data) { return AtomPubPosting::post(service, user, data); });
}

} // namespace Harbek::WebSubmit
