#include "sdk/WebSubmit/routines/WebSubmit_dreamwidth.h"

#include "sdk/WebSubmit/routines/LjPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_dreamwidth::Key = QStringLiteral("dreamwidth");
const QString WebSubmit_dreamwidth::DisplayName = QStringLiteral("Dreamwidth");

namespace {

const LjPosting::Service &service()
{
    static const LjPosting::Service service { WebSubmit_dreamwidth::Key, WebSubmit_dreamwidth::DisplayName,
        QUrl(QStringLiteral("https://www.dreamwidth.org")), QStringLiteral("dreamwidth.org"),
        LjPosting::Auth::CachedSession };
    return service;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_dreamwidth::Refusal(const ServiceFault &fault)
{
    return LjPosting::refusal(fault);
}

bool WebSubmit_dreamwidth::Check(QVariantList &args)
{
    return RoutineSupport::runCheck(
        args, [](const WebUserParam &user) { return LjPosting::check(service(), user); }, Refusal);
}

bool WebSubmit_dreamwidth::Post(QVariantList &args)
{
    return RoutineSupport::run(
        args, [](const WebUserParam &user, const WebDataParam &data) { return LjPosting::post(service(), user, data); },
        Refusal);
}

bool WebSubmit_dreamwidth::Find(QVariantList &args)
{
    return RoutineSupport::runFind(
        args, [](const WebUserParam &user, const FindQuery &query) { return LjPosting::find(service(), user, query); });
}

} // namespace Harbek::WebSubmit
