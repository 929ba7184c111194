#pragma once

#include "support/doubles/HttpDouble.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>

class QXmlStreamWriter;

namespace Doubles {

// AtomPub (RFC 5023) as Hatena Blog and Livedoor Blog serve it:
//   Hatena    POST /{user}/{blog}/atom/entry, GET …/atom/entry/{id}
//   Livedoor  POST /atompub/{blog}/article,   GET …/article/{id}
// Each request must authenticate as the blog's owner with its API key, by Basic or by
// WSSE (X-WSSE UsernameToken: the digest over the raw nonce, the time and the key; a
// nonce is accepted once, a time more than five minutes off is refused); a failure is 401
// with a plain-text body and a WWW-Authenticate challenge. A create must be an Atom entry
// (`application/atom+xml`) in the Atom namespace with a title; it is answered 201 with
// `Location` (the member URI) and the entry with its edit and alternate links. Unknown
// blogs are 404, bad XML 400, other methods 405. A GET of the collection is the feed of
// the blog's entries, drafts included, by app:edited newest first, PageSize a page, with a
// rel="next" link (?page=N) while more follow; dates are in Japan time (+09:00).
class AtomPubDouble final : public HttpDouble
{
public:
    enum class Flavor { Hatena, Livedoor };

    struct Entry
    {
        QString user;
        QString blog;
        QString id;
        QString title;
        QString author;
        QString content;
        QString contentType;
        QStringList categories;
        QString draft; // app:draft as sent; empty when absent
        QString authMethod; // basic or wsse
        QString url;
        QDateTime published;
        QDateTime edited;
    };

    static constexpr int PageSize = 10;

    explicit AtomPubDouble(Flavor flavor);
    ~AtomPubDouble() override;

    void addBlog(const QString &user, const QString &apiKey, const QString &blog);
    // The create answer carries no alternate link (as a 2014 sample of Livedoor's shows);
    // a GET of the member URI still does.
    void setOmitAlternate(bool omit);
    // The member URI given in answers: on this double (default) or on another origin.
    void setMemberOrigin(const QString &origin);

    // An entry made earlier (by the blog's own editor), published and last edited at `when`.
    void addEntry(
        const QString &blog, const QString &title, const QString &html, const QDateTime &when, bool draft = false);

    QList<Entry> entries() const;
    // How many feed pages were read.
    int feedReads() const;
    int memberReads() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    struct Blog
    {
        QString user;
        QString apiKey;
    };

    Flavor m_flavor;
    QMap<QString, Blog> m_blogs;
    QList<Entry> m_entries;
    QSet<QByteArray> m_nonces;
    bool m_omitAlternate = false;
    QString m_memberOrigin;
    int m_memberReads = 0;
    qint64 m_nextId = 2500000000;

    QString authenticate(const httplib::Request &request, const Blog &blog); // method, or empty
    QByteArray entryXml(const Entry &entry, bool withAlternate) const;
    void writeEntry(QXmlStreamWriter &xml, const Entry &entry, bool withAlternate) const;
    void answerFeed(const httplib::Request &request, httplib::Response &response, const QString &blogName);
    int m_feedReads = 0;
    QString memberUri(const Entry &entry) const;
};

} // namespace Doubles
