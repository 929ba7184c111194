#include "sdk/WebSubmit/routines/WebSubmit_hatena.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_hatena::Key = QStringLiteral("hatena");
const QString WebSubmit_hatena::DisplayName = QStringLiteral("Hatena Blog");

namespace {

const AtomPubPosting::Service &service()
{
    static const AtomPubPosting::Service service { WebSubmit_hatena::Key, WebSubmit_hatena::DisplayName,
        QUrl(QStringLiteral("https://blog.hatena.ne.jp")), QStringLiteral("/{user}/{blog}/atom/entry"),
        QStringLiteral("Hatena ID/博客 ID（例如 alice/alice.hatenablog.com）"), true };
    return service;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_hatena::Refusal(const ServiceFault &fault)
{
    return AtomPubPosting::refusal(fault);
}

bool WebSubmit_hatena::Check(QVariantList &args)
{
    return RoutineSupport::runCheck(
        args, [](const WebUserParam &user) { return AtomPubPosting::check(service(), user); }, Refusal);
}

bool WebSubmit_hatena::Post(QVariantList &args)
{
    return RoutineSupport::run(
        args,
        [](const WebUserParam &user, const WebDataParam &data) { return AtomPubPosting::post(service(), user, data); },
        Refusal);
}

bool WebSubmit_hatena::Find(QVariantList &args)
{
    return RoutineSupport::runFind(args,
        [](const WebUserParam &user, const FindQuery &query) { return AtomPubPosting::find(service(), user, query); });
}

} // namespace Harbek::WebSubmit
