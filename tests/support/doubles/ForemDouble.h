#pragma once

#include "support/doubles/ApiDouble.h"

#include <QMap>

namespace Doubles {

// The Forem API v1 (DEV Community): POST /api/articles with the `api-key` header. A client
// without a user agent gets the CDN's 403 with an empty body; an unknown key 401
// {"error": "unauthorized", "status": 401}; an article without title, with more than four
// tags, or with a tag that is not one word of letters and digits or longer than 30
// characters, 422 (nothing is published). Tags are read as a comma-separated string (or an
// array, which clients report also works) and kept lowercased, as Forem stores them.
// Answers 201 with the article and its `url`.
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
    };

    ForemDouble();
    ~ForemDouble() override;

    void addKey(const QString &apiKey, const QString &username);
    QList<Article> articles() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QMap<QString, QString> m_keys; // key -> username
    QList<Article> m_articles;
};

} // namespace Doubles
