#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Harbek::WebSubmit {

// Masks credentials in text that leaves a routine (a failure message, a log line). Both
// kinds of masking run on the whole text before anything is cut short, so no part of a
// secret survives at the edge of an excerpt.
struct Redaction final
{
    // Every occurrence of each secret's value replaced by ***, longest first: as it stands
    // and in the escaped forms a service quotes it in (an XML or HTML character reference or
    // named entity, a JSON \u escape, URL encoding of its UTF-8 bytes, any mix of them), so
    // an echo of "Pw&<x" as "Pw&amp;&lt;x", "Pw\u0026\u003cx" or "Pw%26%3Cx" is masked too.
    static QString values(QString text, QStringList secrets);

    // The values of credential fields replaced by ***, whatever the secret: headers echoed
    // back ("api-key: …", "Authorization: Bearer …", "Cookie: …", "X-WSSE: …"), and JSON,
    // form or XML fields named access_token, refresh_token, id_token, oauth_token,
    // oauth_token_secret, client_secret, password, api_key and the like.
    static QString fields(QString text);

    // A service's text as it may leave a routine (a reason, a log line, a message): both
    // maskings, then every character that would drive a terminal or reorder the text shown
    // as "\x1b" (Helper::PlainText; a CRLF becomes a LF). Every service text a routine
    // passes on goes through it or through excerpt, which ends the same way.
    static QString clean(QString text, const QStringList &secrets);

    // The start of a body as one line of plain text (tags removed when `plain`, control
    // characters shown as clean shows them), at most `limit` characters, after both
    // maskings. "（空）" for an empty body.
    static QString excerpt(const QByteArray &body, const QStringList &secrets, bool plain = true, int limit = 200);

    // What may be said of an answer that must never be quoted (a token endpoint's): its
    // size and content type.
    static QString describe(const QByteArray &body, const QByteArray &contentType);
};

} // namespace Harbek::WebSubmit
