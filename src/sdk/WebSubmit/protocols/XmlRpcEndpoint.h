#pragma once

#include "sdk/WebSubmit/http/HttpClient.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace Harbek::WebSubmit {

// One XML-RPC endpoint of one service: POSTs a call as `text/xml; charset=utf-8` and reads
// the answer. Every failure names the service by its display name:
//   - a fault becomes ServiceFault (code and the service's text), whatever the HTTP
//     status it came with; so does a 429 or a 503 with Retry-After, as a rate refusal
//     with its delay (RateLimit);
//   - any other answer with an HTTP status other than 200 becomes HttpStatusError, a 200
//     whose body is no methodResponse a PostError (both quote the start of what came back);
//   - transport failures pass on as HttpError, a stop as Helper::Cancelled.
// The texts of `secrets` (password, token, session) are masked in every message.
class XmlRpcEndpoint final
{
public:
    XmlRpcEndpoint(QString serviceName, QUrl url, QStringList secrets = QStringList());

    QVariant call(const QString &method, const QVariantList &params, const HttpHeaders &headers = HttpHeaders()) const;
    // The same for the call that makes the post exist (wp.newPost, LJ.XMLRPC.postevent …):
    // it goes out as the publishing request (HttpRequest::creates).
    QVariant callCreating(
        const QString &method, const QVariantList &params, const HttpHeaders &headers = HttpHeaders()) const;

    const QUrl &url() const { return m_url; }
    const QString &serviceName() const { return m_serviceName; }
    // `text` with every secret replaced by *** and the characters that drive a terminal
    // shown (Redaction::clean).
    QString redact(QString text) const;

private:
    QString m_serviceName;
    QUrl m_url;
    QStringList m_secrets;

    QVariant send(const QString &method, const QVariantList &params, const HttpHeaders &headers, bool creates) const;
};

} // namespace Harbek::WebSubmit
