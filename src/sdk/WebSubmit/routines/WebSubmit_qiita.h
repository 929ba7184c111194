#pragma once

#include "sdk/WebSubmit/WebDataParam.h"

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

// Qiita through API v2: POST /api/v2/items with the personal access token (scope
// write_qiita) as a bearer token. Login name: the Qiita user id (only labels the account);
// password: the token. The body goes as Markdown, public (`private: false`), with the tags
// as `tags[].name`, each made one word (ServiceTags) and at most five; Qiita requires a
// title, a body and at least one tag, so an article without them is refused before anything
// is sent (Refusal). The URL is the answer's `url`.
struct WebSubmit_qiita final
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTags = 5;
    static constexpr int FindPageSize = 20; // Qiita's default page (at most 100)
    static bool Post(QVariantList &args);
    // The account's items searched for one the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);
    // What Qiita will refuse of this article whatever the account: an empty title or body, or
    // no tag left once the tags are made Qiita's (Routine::refusal). Empty text: none.
    static QString Refusal(const WebDataParam &data);
};

} // namespace Harbek::WebSubmit
