#include "sdk/WebSubmit/routines/WebSubmit_livedoor.h"

#include "sdk/WebSubmit/routines/AtomPubPosting.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_livedoor::Key = QStringLiteral("livedoor");
const QString WebSubmit_livedoor::DisplayName = QStringLiteral("Livedoor Blog");

const AtomPubPosting::Service &WebSubmit_livedoor::Protocol()
{
    static const AtomPubPosting::Service service { WebSubmit_livedoor::Key, WebSubmit_livedoor::DisplayName,
        QUrl(QStringLiteral("https://livedoor.blogcms.jp")), QStringLiteral("/atompub/{blog}/article"),
        QStringLiteral("livedoor ID/博客名（例如 alice/alice_blog）"), false,
        { QStringLiteral("livedoor.blog"), QStringLiteral("livedoor.jp"), QStringLiteral("livedoor.biz"),
            QStringLiteral("blog.jp"), QStringLiteral("doorblog.jp"), QStringLiteral("ldblog.jp"),
            QStringLiteral("blogcms.jp") } };
    return service;
}

std::optional<AccountHealth::Kind> WebSubmit_livedoor::Refusal(const ServiceFault &fault)
{
    return AtomPubPosting::refusal(fault);
}

} // namespace Harbek::WebSubmit
