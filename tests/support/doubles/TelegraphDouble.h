#pragma once

#include "support/doubles/ApiDouble.h"

#include <QJsonArray>
#include <QMap>

namespace Doubles {

// Telegraph's createPage (a POST of a form or of JSON), answering {"ok": true, "result": Page} or
// {"ok": false, "error": NAME} inside HTTP 200. Checks the access token, the title
// (1–256 characters), author_name (up to 128) and the content: a JSON array of nodes of
// Telegraph's tags with only href/src attributes, at most 64 KB (CONTENT_TOO_BIG). Error
// names beyond CONTENT_TOO_BIG and the documented ones are this double's own. getPageList lists
// the token's pages, newest first, with a description made of the start of their text.
class TelegraphDouble final : public ApiDouble
{
public:
    struct Page
    {
        QString token;
        QString title;
        QString authorName;
        QJsonArray content;
        QString url;
    };

    TelegraphDouble();
    ~TelegraphDouble() override;

    void addAccount(const QString &accessToken);
    QList<Page> pages() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QStringList m_tokens;
    QList<Page> m_pages;
    QMap<QString, int> m_paths;

    static bool validNodes(const QJsonArray &nodes);
    void listPages(const httplib::Request &request, httplib::Response &response);
    void accountInfo(const httplib::Request &request, httplib::Response &response);
};

} // namespace Doubles
