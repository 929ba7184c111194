#pragma once

#include "support/doubles/ApiDouble.h"

#include <QDateTime>
#include <QMap>

namespace Doubles {

// Ghost's Admin API for creating posts: POST /ghost/api/admin/posts/. The token in
// `Authorization: Ghost <jwt>` is checked as Ghost checks it: HS256, a `kid` of a known
// Admin API key, the signature over the hex-decoded secret, audience /admin/, and a life
// of at most five minutes that has not run out. Without ?source=html in the query the
// html is ignored and the post is stored empty, as Ghost does. A post without title gets
// 422 ValidationError; failures are {"errors": [{"message", "context", "type"}]}.
// Answers 201 {"posts": [{…, "url"}]}.
// GET on the same path browses the posts (the same token check): an NQL `filter` of terms
// joined by `+` (status:<x>, published_at with > >= < <= and a quoted 'YYYY-MM-DD HH:MM:SS'
// in UTC; anything else 400 "Error parsing filter"), `order` published_at desc|asc, `limit`
// 1..100 (15 unless given), `page` from 1, `formats` (html only when asked for), and
// meta.pagination {page, limit, pages, total, next, prev}.
class GhostDouble final : public ApiDouble
{
public:
    struct Post
    {
        QString title;
        QString html; // as stored: empty when the html was not taken
        QString status;
        QStringList tags;
        QString url;
        QByteArray acceptVersion;
        QDateTime publishedAt; // UTC; invalid unless published
    };

    explicit GhostDouble(QString siteHost = QStringLiteral("example.ghost.io"));
    ~GhostDouble() override;

    void addKey(const QString &id, const QByteArray &secret);
    QList<Post> posts() const;
    // Why the last token was refused (empty when none was).
    QString lastRefusal() const;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    QString m_host;
    QMap<QString, QByteArray> m_keys;
    QList<Post> m_posts;
    QString m_lastRefusal;

    QString checkToken(const QString &token) const; // empty when valid, else the reason
    void browse(const httplib::Request &request, httplib::Response &response);
};

} // namespace Doubles
