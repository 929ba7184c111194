#pragma once

#include "sdk/WebSubmit/routines/Service.h"

#include <QUrl>

namespace Harbek::WebSubmit {

// What the AtomPub routines share: the login name `user/blog`, the collection URI built
// from it, the entry, and the public URL from the returned entry's alternate link, or from
// its member URI (the edit link, or the Location header when the answer's entry cannot be
// read) when the create answer carries none; with neither, the post stands with no URL
// (RoutineSupport::publishedWithoutAddress). A 201 whose entry cannot be read and whose
// member cannot be read either is no confirmation: it raises, saying the post may exist. Basic authentication by
// default; `auth=wsse` in the site type's section of sites.ini switches to WSSE.
struct AtomPubPosting final
{
    struct Service
    {
        QString key;
        QString displayName;
        QUrl defaultBase;
        QString collectionPath; // below the base, with {user} and {blog}
        QString loginHint; // how the login name is written, for the operator
        bool sendsCategories = false; // the tags as <category term>
        QStringList domains; // where its blogs are published (the address check's hosts)
    };

    static PostOutcome post(const Service &service, const WebUserParam &user, const WebDataParam &data);

    // How many pages of the collection a Find reads at most.
    static constexpr int MaxFeedPages = 10;
    // Looks for the entry in the collection feed, newest first, following its rel="next"
    // pages only until a page reaches a member last edited before the post's sending time.
    // RFC 5023 lists members by app:edited; a service that lists them by publishing date
    // instead is read just as far, since no member is edited before it is published. Drafts
    // are not posts of ours. A feed still newer than the sending time after MaxFeedPages
    // pages raises: the post could be further back.
    static std::optional<QString> find(const Service &service, const WebUserParam &user, const FindQuery &query);
    // GET of the collection with the account's credentials; a refusal is read by refusal().
    static AccountHealth check(const Service &service, const WebUserParam &user);
    // What the service's refusals say of the account, for check and post alike. AtomPub
    // (RFC 5023) and both services answer in plain HTTP statuses: 401 is a key the blog does
    // not take (BadCredentials); 403, a blog this login may not post to (NoPermission); a
    // 404 is an address with no blog behind it, which says nothing of the account.
    // Hatena documents 400, 401, 404, 405 and 500; neither service documents an answer for
    // a suspended account or blog.
    static std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault);
};

// One service of the AtomPub family: a data entry (the service's Protocol) and its reading
// of refusals. A blog's domain written in the login name (`user/example.hatenablog.com`) is
// the account's own host.
class AtomPubService final : public RoutineService
{
public:
    AtomPubService(const AtomPubPosting::Service &protocol, RefusalRule refusal);

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The blog's collection feed searched for an entry the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;
    QStringList accountHosts(const WebUserParam &account) const override;

    const AtomPubPosting::Service &m_protocol;
    RefusalRule m_refusal;
};

} // namespace Harbek::WebSubmit
