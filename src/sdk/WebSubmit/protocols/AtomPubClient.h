#pragma once

#include "sdk/WebSubmit/http/ServiceHttp.h"

#include <QDateTime>

namespace Harbek::WebSubmit {

// An entry as posted: the body is HTML and travels escaped as `text/html` content.
struct AtomEntry
{
    QString title;
    QString author;
    QString html;
    QStringList categories;
    bool draft = false;
};

// The links of an entry the service returned.
struct AtomLinks
{
    QString alternate; // the public page (rel="alternate", text/html preferred)
    QString edit; // the member URI (rel="edit")
};

// One entry of a collection feed, as much of it as telling a post apart needs.
struct AtomFeedEntry
{
    QString title;
    QString content; // the text of <content>, unescaped (HTML for text/html)
    AtomLinks links;
    QDateTime published; // invalid when the entry gives none
    // app:edited, else <updated>: the order the collection lists its members in.
    QDateTime edited;
    bool draft = false;
};

// A page of a collection feed and the address of the next one (rel="next"; empty on the
// last page).
struct AtomFeedPage
{
    QList<AtomFeedEntry> entries;
    QString next;
};

// The AtomPub protocol (RFC 5023) as Hatena Blog and Livedoor Blog speak it: an entry
// document POSTed to the collection, 201 with the stored entry and its member URI in
// `Location`. Errors are plain HTTP statuses with bodies of no fixed form, so a 4xx is the
// service's refusal with the start of its body as the message, any other non-2xx an
// HttpStatusError.
class AtomPubClient final
{
public:
    enum class Auth {
        Basic, // over HTTPS, the user and API key
        Wsse, // X-WSSE UsernameToken: a SHA-1 digest of nonce, time and API key
    };

    struct Created
    {
        AtomLinks links;
        QString location;
        int status = 0;
        // Why the entry in a success answer could not be read (a body cut short, not an
        // entry); empty when it was read. The status alone says the entry was made.
        QString unreadable;
    };

    AtomPubClient(const QString &serviceName, QString user, QString apiKey, Auth auth);

    // A 201 whose body is not an entry is returned with `unreadable` set, not thrown: the
    // entry exists all the same, and its member URI may still tell its address.
    Created create(const QUrl &collection, const AtomEntry &entry) const;
    // GET of a member URI: its entry's links.
    AtomLinks fetch(const QUrl &member) const;
    // GET of the collection (the blog's newest entries), read for its status alone: a 2xx
    // returns, a refusal is a ServiceFault, any other status an HttpStatusError.
    void readCollection(const QUrl &collection) const;

    // GET of a collection page (the collection URI, then its rel="next" pages).
    AtomFeedPage listPage(const QUrl &page) const;

    // The entry document.
    static QByteArray writeEntry(const AtomEntry &entry);
    // The links of an entry document; elements are matched by local name (Hatena's own
    // samples leave out the namespace). Throws std::runtime_error for a body that is not an
    // entry. Relative links are resolved against `base`.
    static AtomLinks readLinks(const QByteArray &xml, const QUrl &base);
    // A feed document: its entries and its next page, elements matched by local name, links
    // resolved against `base`. Throws std::runtime_error for a body that is not a feed.
    static AtomFeedPage readFeed(const QByteArray &xml, const QUrl &base);
    // The X-WSSE header value for `nonce` and `created` (UTC).
    static QByteArray wsseToken(
        const QString &user, const QString &apiKey, const QByteArray &nonce, const QDateTime &created);

private:
    QString m_user;
    QString m_apiKey;
    Auth m_auth;
    ServiceHttp m_http;

    HttpHeaders authHeaders() const;
    // A GET of an Atom document at `url`, signed for the account.
    HttpRequest atomRequest(const QUrl &url) const;
    // Refusals and statuses without an answer throw; a success returns the response.
    void checkStatus(const QString &action, const HttpResponse &response) const;
    AtomLinks linksOf(const QString &action, const HttpResponse &response) const;
};

} // namespace Harbek::WebSubmit
