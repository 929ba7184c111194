#pragma once

#include "support/doubles/ApiDouble.h"

#include <QMap>

namespace Doubles {

// A Micropub endpoint (/micropub) as Micro.blog serves it: form-encoded creates with a
// bearer app token. No token: 401 {"error": "unauthorized"}; an unknown one: 403
// "forbidden"; no h=entry or content, or an mp-destination that is none of the account's
// blogs: 400 "invalid_request". Answers 202 Accepted with the post's URL in Location.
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
    };

    MicropubDouble();
    ~MicropubDouble() override;

    // An app token and the blogs it may post to (uids as https://host/; the first is the default).
    void addToken(const QString &token, const QStringList &blogs);
    QList<Entry> entries() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QMap<QString, QStringList> m_tokens;
    QList<Entry> m_entries;
};

} // namespace Doubles
