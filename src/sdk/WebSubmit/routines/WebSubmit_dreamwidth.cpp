#include "sdk/WebSubmit/routines/WebSubmit_dreamwidth.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_dreamwidth::Key = QStringLiteral("dreamwidth");
const QString WebSubmit_dreamwidth::DisplayName = QStringLiteral("Dreamwidth");

bool WebSubmit_dreamwidth::Post(QVariantList &args)
{
    static const LjPosting::Service service { Key, DisplayName, QUrl(QStringLiteral("https://www.dreamwidth.org")),
        QStringLiteral("dreamwidth.org"), LjPosting::Auth::CachedSession };
    return RoutineSupport::run(
        args, [](const WebUserParam &user, const WebDataParam &data) { return LjPosting::post(service, user, data); });
}

} // namespace Harbek::WebSubmit
