#pragma once

#include "support/doubles/ApiDouble.h"

#include <QDateTime>
#include <QMap>

#include <chrono>
#include <utility>

namespace Doubles {

// The Forem API v1 (DEV Community): POST /api/articles with the `api-key` header. A client
// without a user agent gets the CDN's 403 with an empty body; an unknown key 401
// {"error": "unauthorized", "status": 401}; an article without title, with more than four
// tags, or with a tag that is not one word of letters and digits or longer than 30
// characters, 422 (nothing is published). Tags are read as a comma-separated string (or an
// array, which clients report also works) and kept lowercased, as Forem stores them.
// Answers 201 with the article and its `url`. Like Forem's RateLimitChecker, a user who
// published more than the limit (9) within 30 seconds is refused: 429 {"error": "Rate
// limit reached, try again in 30 seconds"} with Retry-After: 30.
// GET /api/articles/me/published lists the key's user's published articles, newest
// publication first, `page` (from 1) and `per_page` (30 unless given, at most 1000) at a
// time, each with its title, description, body_markdown, url and published_at.
// GET /api/users/me answers the key's own user.
class ForemDouble final : public ApiDouble
{
public:
    struct Article
    {
        QString username;
        QString title;
        QString bodyMarkdown;
        bool published = false;
        QStringList tags;
        QString url;
        QByteArray accept; // the Accept header it came with
        QDateTime publishedAt; // UTC; invalid for a draft
    };

    ForemDouble();
    ~ForemDouble() override;

    void addKey(const QString &apiKey, const QString &username);
    // How many published articles within the window a user may have before the next one is
    // refused (Forem's rate_limit_published_article_creation, default 9).
    void setPublishLimit(int limit);
    QList<Article> articles() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QMap<QString, QString> m_keys; // key -> username
    QList<Article> m_articles;
    QList<std::pair<QString, std::chrono::steady_clock::time_point>> m_published; // user, when
    int m_publishLimit = 9;

    void listPublished(const QString &username, const httplib::Request &request, httplib::Response &response);
};

} // namespace Doubles
