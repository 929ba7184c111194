#pragma once

#include "support/doubles/ApiDouble.h"

#include <QDateTime>
#include <QMap>

namespace Doubles {

// Qiita API v2: POST /api/v2/items with a bearer token. An unknown token gets 401
// {"message": "Unauthorized", "type": "unauthorized"}, a token without write_qiita 403; an
// item without title, body or tags, with a tag without name or with a space in its name,
// or with more than five tags, 400 with {"message", "type"}. Answers 201 with the item and its `url`.
// GET /api/v2/authenticated_user/items (a token with read_qiita, else 403) lists the
// token's user's items newest first, `page` 1..100 of `per_page` 1..100 (20 unless given;
// anything else 400), with the Link (rel="next", "last") and Total-Count headers; dates are
// ISO 8601 in Japan's time, as Qiita writes them.
// GET /api/v2/authenticated_user answers the token's user; a token without read_qiita 403.
class QiitaDouble final : public ApiDouble
{
public:
    struct Item
    {
        QString user;
        QString title;
        QString body;
        QStringList tags;
        bool isPrivate = true;
        QString url;
        QDateTime created; // UTC
    };

    QiitaDouble();
    ~QiitaDouble() override;

    void addToken(const QString &token, const QString &user, bool canWrite = true, bool canRead = true);
    QList<Item> items() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    struct Token
    {
        QString user;
        bool canWrite = true;
        bool canRead = true;
    };
    QMap<QString, Token> m_tokens;
    QList<Item> m_items;

    void listItems(const Token &account, const httplib::Request &request, httplib::Response &response);
};

} // namespace Doubles
