#pragma once

#include "sdk/WebSubmit/protocols/JsonApi.h"

#include <QDateTime>

namespace Harbek::WebSubmit {

struct MicropubEntry
{
    QString name; // title; empty makes a note
    QString content;
    QStringList categories;
    QString destination; // mp-destination; empty: the account's default blog
};

// A post as the source query lists it.
struct MicropubPost
{
    QString name;
    QString content; // the source as stored (Micro.blog: Markdown)
    QString url;
    QDateTime published; // invalid when the post gives none
};

// A Micropub endpoint (W3C Recommendation, form-encoded create) with a bearer token.
// Success is 201 or 202 with the new post's URL in `Location` (a service that answers
// without one but with {"url": …} is also understood); errors are {"error",
// "error_description"} with 400/401/403.
class MicropubClient final
{
public:
    MicropubClient(const QString &serviceName, QUrl endpoint, const QString &token, const QStringList &secrets);

    // The new post's URL.
    QString create(const MicropubEntry &entry) const;
    // GET ?q=source (the post list query, with its limit and offset): the posts of the
    // account's default blog or of `destination`, newest first.
    QList<MicropubPost> recentPosts(const QString &destination, int limit, int offset) const;
    // GET ?q=config: the uids of the blogs the token may post to (`destination`).
    QStringList destinations() const;

private:
    QUrl m_endpoint;
    QString m_token;
    JsonApi m_api;
};

} // namespace Harbek::WebSubmit
