#pragma once

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

// Qiita through API v2: POST /api/v2/items with the personal access token (scope
// write_qiita) as a bearer token. Login name: the Qiita user id (only labels the account);
// password: the token. The body goes as Markdown, public (`private: false`), with the first
// five tags as `tags[].name`; Qiita requires at least one tag, so an article without tags
// is refused before anything is sent. The URL is the answer's `url`.
struct WebSubmit_qiita final
{
    static const QString Key;
    static const QString DisplayName;
    static constexpr int MaxTags = 5;
    static bool Post(QVariantList &args);
};

} // namespace Harbek::WebSubmit
