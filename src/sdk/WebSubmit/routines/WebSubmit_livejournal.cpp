#include "sdk/WebSubmit/routines/WebSubmit_livejournal.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livejournal::Key = QStringLiteral("livejournal");
const QString WebSubmit_livejournal::DisplayName = QStringLiteral("LiveJournal");

bool WebSubmit_livejournal::Post(QVariantList &args)
{
    static const LjPosting::Service service { Key, DisplayName, QUrl(QStringLiteral("https://www.livejournal.com")),
        QStringLiteral("livejournal.com"), LjPosting::Auth::ChallengePerPost };
    return RoutineSupport::run(
        args, [](const WebUserParam &user, const WebDataParam &data) { return LjPosting::post(service, user, data); });
}

} // namespace Harbek::WebSubmit
