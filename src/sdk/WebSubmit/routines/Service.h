#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// What the program asks of one blog service. Every call runs on the calling thread, takes
// typed arguments and gives its answer back as its value: nothing is left for the caller to
// read afterwards (no per-thread state). A stop of the job (Helper::Cancellation) reaches a
// transfer in progress; what each call does with it is said below. (A `remove` of a post
// would sit beside `post` here.)
class Service
{
public:
    virtual ~Service();

    // Publishes `article` as `account` and says what came of it. Nothing is raised: a
    // failure to finish the exchange is an outcome too (`raised`), and so is a stop
    // (`stopped`: Unknown when the publishing request had gone out, else Failed). A refusal
    // carries what it said of the account (`refusedAs`). The address of a Sent outcome is the
    // service's text as it came: the caller that records it judges it (addressHosts).
    virtual SendOutcome post(const WebUserParam &account, const WebDataParam &article) const = 0;

    // Whether the service lets a client list the account's own recent posts.
    virtual bool canFind() const = 0;
    // The address of the post `query` describes among the account's recent posts, nullopt
    // when they do not hold it. Raises (PostError and kin) when it could not look; a stop
    // passes as Helper::Cancelled.
    virtual std::optional<QString> find(const WebUserParam &account, const FindQuery &query) const = 0;

    // Signs in, or makes the service's cheapest authenticated read, and posts nothing. A stop
    // passes as Helper::Cancelled; everything else is a state of the account.
    virtual AccountHealth check(const WebUserParam &account) const = 0;

    // The hosts a post of `account` is published on: an address the service gives back is
    // kept only when its host is one of these or below one of them. Read by the one place
    // that records a post's address, not by the routine itself, so that a routine that passes
    // the service's text through cannot put anything else on record.
    virtual QStringList addressHosts(const WebUserParam &account) const = 0;
};

// The frame of the real routines: the exchange is the subclass's, its outcome is sorted
// here by one rule for all fifteen. What happened on the wire during the one call
// (HttpClient's journal, reset when the call begins and read before it returns) tells a
// failure that may have left a post on the service from one that never got that far:
// - a PostOutcome that published: Sent with its address;
// - a 429, or a 503 with Retry-After, as the last answer: RateLimited (the delay asked for,
//   DefaultRateLimitDelay when none was named);
// - refused after a 401, or after a refusal the service's `refusal` reads as a refused key or
//   password: BadCredentials; any other refusal: Failed;
// - raised after the publishing request went out (HttpRequest::creates): Unknown, the post
//   may exist; raised before: Failed, nothing that makes a post reached the service;
// - stopped (Helper::Cancelled reached the exchange): as raised, marked `stopped`.
// A refusal's text leaves through Redaction::clean (the account's password masked, nothing
// that drives a terminal); an address is passed on as it is, to be judged as one.
class RoutineService : public Service
{
public:
    static constexpr std::chrono::seconds DefaultRateLimitDelay { 60 };

    SendOutcome post(const WebUserParam &account, const WebDataParam &article) const final;
    bool canFind() const override { return true; }
    // A ServiceFault of the look passes on as a PostError (the look failed: that is not
    // "not found").
    std::optional<QString> find(const WebUserParam &account, const FindQuery &query) const final;
    // What the inspection lets through is sorted: a rate refusal (429, Retry-After) is
    // RateLimited; another refusal is what `refusal` reads in it, else BadCredentials after a
    // 401, else Error; a transfer that got no answer is Network; anything else Error. A check
    // whose last answer was a 404 found only an address that is not there: Error, with
    // RoutineSupport::MissingAddress first (never a state that keeps the account out of plans).
    AccountHealth check(const WebUserParam &account) const final;
    // The service's own domains, the host of its configured `base_url` (sites.ini), and what
    // accountHosts adds for the account.
    QStringList addressHosts(const WebUserParam &account) const override;

    const QString &key() const { return m_key; }

protected:
    // `domains`: where the service publishes every account's posts (a host and what is below it).
    RoutineService(QString key, QStringList domains);

    virtual PostOutcome publish(const WebUserParam &account, const WebDataParam &article) const = 0;
    virtual std::optional<QString> lookFor(const WebUserParam &account, const FindQuery &query) const = 0;
    virtual AccountHealth inspect(const WebUserParam &account) const = 0;
    // What the service's refusals say of the account (RefusalRule), for post and check alike.
    virtual std::optional<AccountHealth::Kind> refusal(const ServiceFault &fault) const = 0;
    // Hosts of this account's own blog that the service's domains do not cover: the blog
    // address written in its login name, or one found and kept when it signed in before.
    virtual QStringList accountHosts(const WebUserParam &account) const;

private:
    QString m_key;
    QStringList m_domains;
};

// Which service serves a site-type key: the table's (Routines::table), unless a test put
// another in its place for a while (Override). Thread-safe.
struct ServiceRegistry final
{
    // Null for a key that has no service.
    static std::shared_ptr<const Service> find(const QString &key);

    // Puts `service` in the place of `key`'s for the object's lifetime (for a key the table
    // does not hold, too); what was there before comes back when it ends. Overrides nest.
    class Override final
    {
    public:
        Override(QString key, std::shared_ptr<const Service> service);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        QString m_key;
        std::shared_ptr<const Service> m_previous;
        bool m_hadPrevious = false;
    };
};

// Whether `host` is one of `hosts` or a name below one of them (case aside; "example.com"
// covers "blog.example.com", never "badexample.com").
bool hostIsOneOf(const QString &host, const QStringList &hosts);

// The hosts a login name writes out: a blog address (`https://blog.example.com/`, or
// `example.blogspot.com`), or a domain among `/`- or `|`-separated parts
// (`alice/alice.hatenablog.com`, `user|site.example`). An e-mail address names no blog.
QStringList hostsNamedIn(const QString &login);

} // namespace Harbek::WebSubmit
