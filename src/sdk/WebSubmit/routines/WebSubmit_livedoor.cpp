#include "sdk/WebSubmit/routines/WebSubmit_livedoor.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livedoor::Key = QStringLiteral("livedoor");
const QString WebSubmit_livedoor::DisplayName = QStringLiteral("Livedoor Blog");

namespace {

const AtomPubPosting::Service &service()
{
    static const AtomPubPosting::Service service { WebSubmit_livedoor::Key, WebSubmit_livedoor::DisplayName,
        QUrl(QStringLiteral("https://livedoor.blogcms.jp")), QStringLiteral("/atompub/{blog}/article"),
        QStringLiteral("livedoor ID/博客名（例如 alice/alice_blog）"), false };
    return service;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_livedoor::Refusal(const ServiceFault &fault)
{
    return AtomPubPosting::refusal(fault);
}

bool WebSubmit_livedoor::Check(QVariantList &args)
{
    return RoutineSupport::runCheck(
        args, [](const WebUserParam &user) { return AtomPubPosting::check(service(), user); }, Refusal);
}

bool WebSubmit_livedoor::Post(QVariantList &args)
{
    return RoutineSupport::run(
        args,
        [](const WebUserParam &user, const WebDataParam &data) { return AtomPubPosting::post(service(), user, data); },
        Refusal);
}

bool WebSubmit_livedoor::Find(QVariantList &args)
{
    return RoutineSupport::runFind(args,
        [](const WebUserParam &user, const FindQuery &query) { return AtomPubPosting::find(service(), user, query); });
}

} // namespace Harbek::WebSubmit
