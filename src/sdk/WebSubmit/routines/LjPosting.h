#pragma once

#include "sdk/WebSubmit/routines/Service.h"

#include <QString>
#include <QUrl>

namespace Harbek::WebSubmit {

// The part of posting that LiveJournal and Dreamwidth share: the login name convention
// (`user` or `user/community`), the entry (subject, HTML event, tags, local time), the
// result (the response's `url`, else the journal URL built from itemid and anum), and the
// guard against sending an account the very text it received last (the servers answer that
// with the earlier post instead of a new one). An entry the journal refuses as dated before
// its newest one (153, the journal's time zone ahead of this machine) is sent once more as
// backdated, with a log line. Find looks for an entry post() may have made.
struct LjPosting final
{
    enum class Auth {
        ChallengePerPost, // a fresh getchallenge for every post
        CachedSession, // sessiongenerate with `clear` once, then cookie authentication
    };

    struct Service
    {
        QString key;
        QString displayName;
        QUrl defaultBase; // the endpoint is base + /interface/xmlrpc
        QString journalDomain; // journals live at {journal}.{journalDomain}
        Auth auth;
    };

    static PostOutcome post(const Service &service, const WebUserParam &user, const WebDataParam &data);
    // LJ.XMLRPC.login with the account's way of logging in (a cached session is used, and
    // made again once when refused, as post() does): the password or session is taken (a
    // fault is read by refusal()), and a community in the login name is among the journals
    // it may post to.
    static AccountHealth check(const Service &service, const WebUserParam &user);
    // What a fault says of the account, for check and post alike, by the protocol's codes
    // (the LiveJournal protocol reference and both servers' source): 100 and 101, a user or
    // password the journal does not know (BadCredentials); 300, a journal the account may not
    // post to (NoPermission); 151 banned from the journal, 305 suspended, 307 a journal that
    // no longer exists, 308 locked, 309 memorial (Blocked); 402 and 406, too many attempts
    // (RateLimited).
    static std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault);

    // The most entries getevents' lastn gives in one answer.
    static constexpr int LastEventsLimit = 50;
    // Looks for the entry among the journal's newest ones (getevents, lastn), logged in as
    // post() logs in: the subject as post() sent it, the event's start, the entry's date
    // (post() dates it in this machine's local time, and the server gives that date back).
    // When all the entries listed are newer than the post's sending time, the entry could
    // be further down: that raises rather than saying it is not there.
    static std::optional<QString> find(const Service &service, const WebUserParam &user, const FindQuery &query);

    // https://{journal}.{domain}/{itemid*256+anum}.html, with the journal name as it appears
    // in a host name (lower case, '_' as '-').
    static QString entryUrl(const QString &journal, const QString &domain, qint64 itemId, qint64 anum);
};

// One service of the LiveJournal family: a data entry (the service's Protocol, whose journal
// domain is where its posts are) and its reading of faults.
class LjService final : public RoutineService
{
public:
    LjService(const LjPosting::Service &protocol, RefusalRule refusal);

private:
    PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const override;
    // The journal's newest entries (getevents) searched for one the ledger may have sent.
    std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const override;
    AccountHealth inspect(const WebUserParam &account) const override;
    std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const override;

    const LjPosting::Service &m_protocol;
    RefusalRule m_refusal;
};

} // namespace Harbek::WebSubmit
