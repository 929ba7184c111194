#pragma once

#include "support/doubles/ApiDouble.h"

#include <QDateTime>
#include <QMap>

namespace Doubles {

// A Micropub endpoint (/micropub) as Micro.blog serves it: form-encoded creates with a
// bearer app token. No token: 401 {"error": "unauthorized"}; an unknown one: 403
// "forbidden"; no h=entry or content, or an mp-destination that is none of the account's
// blogs: 400 "invalid_request". Answers 202 Accepted with the post's URL in Location.
// GET ?q=source is the post list query as Micro.blog answers it: the posts of the default
// blog (or of mp-destination), newest first, `limit` of them (DefaultLimit unless given)
// from `offset`, each an h-entry with uid, name, content (as sent), published, post-status,
// url and category.
// GET ?q=config lists the token's blogs as `destination` [{uid, name}].
// (The server library refuses form bodies over 8 KB with 413; the service has no such limit.)
class MicropubDouble final : public ApiDouble
{
public:
    struct Entry
    {
        QString token;
        QString name;
        QString content;
        QStringList categories;
        QString blog; // the destination it went to
        QString url;
        QDateTime published;
    };

    static constexpr int DefaultLimit = 10;

    MicropubDouble();
    ~MicropubDouble() override;

    // An app token and the blogs it may post to (uids as https://host/; the first is the default).
    void addToken(const QString &token, const QStringList &blogs);
    // A post made earlier on `blog` (from the service's own editor), published at `when`.
    void addEntry(const QString &blog, const QString &name, const QString &content, const QDateTime &when);
    QList<Entry> entries() const;
    // How many q=source queries were answered.
    int sourceQueries() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QMap<QString, QStringList> m_tokens;
    QList<Entry> m_entries;
    int m_sourceQueries = 0;
    int m_nextUid = 1;

    void answerSource(const httplib::Request &request, httplib::Response &response, const QString &token);
};

} // namespace Doubles
