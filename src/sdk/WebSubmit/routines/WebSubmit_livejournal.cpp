#include "sdk/WebSubmit/routines/WebSubmit_livejournal.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livejournal::Key = QStringLiteral("livejournal");
const QString WebSubmit_livejournal::DisplayName = QStringLiteral("LiveJournal");

const LjPosting::Service &WebSubmit_livejournal::Protocol()
{
    static const LjPosting::Service service { WebSubmit_livejournal::Key, WebSubmit_livejournal::DisplayName,
        QUrl(QStringLiteral("https://www.livejournal.com")), QStringLiteral("livejournal.com"),
        LjPosting::Auth::ChallengePerPost };
    return service;
}

std::optional<AccountHealth::Kind> WebSubmit_livejournal::Refusal(const ServiceFault &fault)
{
    return LjPosting::refusal(fault);
}

} // namespace Harbek::WebSubmit
