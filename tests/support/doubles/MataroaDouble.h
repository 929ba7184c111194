#pragma once

#include "support/doubles/ApiDouble.h"

#include <QMap>

namespace Doubles {

// Mataroa's API: POST /api/posts/ (the trailing slash required) with the API key as a
// bearer token. An unknown key gets 403 {"ok": false, "error": "Not authorized."}; a body
// that is no JSON object 400 "Input data invalid.", one without title 400 "Title field is
// required.". A post without published_at is kept as a draft, as the service does.
// Answers 200 {"ok": true, "slug", "url"}. GET /api/posts/ (the same key) lists every post
// of the key's user at once, no paging, as {"ok": true, "post_list": [{"title", "slug",
// "body", "published_at", "url"}]}: published_at a day or null (a draft). The service
// documents no order; the double lists the oldest first.
class MataroaDouble final : public ApiDouble
{
public:
    struct Post
    {
        QString user;
        QString title;
        QString body;
        QString publishedAt; // empty: a draft
        QString url;
    };

    MataroaDouble();
    ~MataroaDouble() override;

    void addKey(const QString &apiKey, const QString &username);
    QList<Post> posts() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QMap<QString, QString> m_keys;
    QList<Post> m_posts;
};

} // namespace Doubles
