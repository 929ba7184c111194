#include "sdk/WebSubmit/routines/WebSubmit_livejournal.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livejournal::Key = QStringLiteral("livejournal");
const QString WebSubmit_livejournal::DisplayName = QStringLiteral("LiveJournal");

namespace {

const LjPosting::Service &service()
{
    static const LjPosting::Service service { WebSubmit_livejournal::Key, WebSubmit_livejournal::DisplayName,
        QUrl(QStringLiteral("https://www.livejournal.com")), QStringLiteral("livejournal.com"),
        LjPosting::Auth::ChallengePerPost };
    return service;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_livejournal::Refusal(const ServiceFault &fault)
{
    return LjPosting::refusal(fault);
}

bool WebSubmit_livejournal::Check(QVariantList &args)
{
    return RoutineSupport::runCheck(
        args, [](const WebUserParam &user) { return LjPosting::check(service(), user); }, Refusal);
}

bool WebSubmit_livejournal::Post(QVariantList &args)
{
    return RoutineSupport::run(
        args, [](const WebUserParam &user, const WebDataParam &data) { return LjPosting::post(service(), user, data); },
        Refusal);
}

bool WebSubmit_livejournal::Find(QVariantList &args)
{
    return RoutineSupport::runFind(
        args, [](const WebUserParam &user, const FindQuery &query) { return LjPosting::find(service(), user, query); });
}

} // namespace Harbek::WebSubmit
