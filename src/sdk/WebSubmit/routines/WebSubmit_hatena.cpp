#include "sdk/WebSubmit/routines/WebSubmit_hatena.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_hatena::Key = QStringLiteral("hatena");
const QString WebSubmit_hatena::DisplayName = QStringLiteral("Hatena Blog");

const AtomPubPosting::Service &WebSubmit_hatena::Protocol()
{
    static const AtomPubPosting::Service service { WebSubmit_hatena::Key, WebSubmit_hatena::DisplayName,
        QUrl(QStringLiteral("https://blog.hatena.ne.jp")), QStringLiteral("/{user}/{blog}/atom/entry"),
        QStringLiteral("Hatena ID/博客 ID（例如 alice/alice.hatenablog.com）"), true,
        { QStringLiteral("hatenablog.com"), QStringLiteral("hatenablog.jp"), QStringLiteral("hatenadiary.com"),
            QStringLiteral("hatenadiary.jp"), QStringLiteral("hateblo.jp"), QStringLiteral("hatena.ne.jp") } };
    return service;
}

std::optional<AccountHealth::Kind> WebSubmit_hatena::Refusal(const ServiceFault &fault)
{
    return AtomPubPosting::refusal(fault);
}

} // namespace Harbek::WebSubmit
