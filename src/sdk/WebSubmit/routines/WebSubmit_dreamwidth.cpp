#include "sdk/WebSubmit/routines/WebSubmit_dreamwidth.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_dreamwidth::Key = QStringLiteral("dreamwidth");
const QString WebSubmit_dreamwidth::DisplayName = QStringLiteral("Dreamwidth");

const LjPosting::Service &WebSubmit_dreamwidth::Protocol()
{
    static const LjPosting::Service service { WebSubmit_dreamwidth::Key, WebSubmit_dreamwidth::DisplayName,
        QUrl(QStringLiteral("https://www.dreamwidth.org")), QStringLiteral("dreamwidth.org"),
        LjPosting::Auth::CachedSession };
    return service;
}

std::optional<AccountHealth::Kind> WebSubmit_dreamwidth::Refusal(const ServiceFault &fault)
{
    return LjPosting::refusal(fault);
}

} // namespace Harbek::WebSubmit
