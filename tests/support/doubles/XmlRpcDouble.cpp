/*
 * Runs an XML-RPC endpoint over HTTP: handle filters a request by path, method and headers, parses
 * it, records the call, then answers with a planted fault or with what the subclass returns from
 * answer. Tests plant faults and read the recorded calls through the locking public methods.
 */
#include "support/doubles/XmlRpcDouble.h"

namespace Doubles {

// A new fault replaces one still pending. The count drops after each faulted call, so zero or less
// still faults once.
void XmlRpcDouble::failNextCall(const Fault &fault, const QString &method, int times)
{
    std::lock_guard lock(m_mutex);
    m_nextFault = fault;
    m_faultMethod = method;
    m_faultTimes = times;
}

QStringList XmlRpcDouble::methods() const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    for (const WireCall &call : m_calls)
        names << call.method;
    return names;
}

QList<WireCall> XmlRpcDouble::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void XmlRpcDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    if (!serves(path)) {
        response.status = 404;
        response.set_content("<html><body>Not Found</body></html>", "text/html");
        return;
    }
    if (request.method != "POST") {
        response.status = 405;
        response.set_header("Allow", "POST");
        response.set_content("XML-RPC server accepts POST requests only.", "text/plain");
        return;
    }
    // Matching a lowercased prefix lets a charset suffix through.
    const QByteArray type = QByteArray::fromStdString(request.get_header_value("Content-Type")).toLower();
    if (!type.startsWith("text/xml")) {
        response.status = 400;
        response.set_content("request body must be text/xml", "text/plain");
        return;
    }
    if (!QByteArray::fromStdString(request.get_header_value("User-Agent")).startsWith("Postloom/")) {
        response.status = 403;
        response.set_content("unidentified client", "text/plain");
        return;
    }
    WireCall call;
    try {
        call = parseCall(QByteArray::fromStdString(request.body));
    } catch (const WireError &e) {
        // Malformed XML is answered with an XML-RPC fault, and the call is not recorded.
        response.set_content(writeFault(QStringLiteral("-32700"),
                                 QStringLiteral("parse error. not well formed: %1").arg(QString::fromUtf8(e.what())))
                                 .toStdString(),
            "text/xml");
        return;
    }
    // Recorded before the fault check, so faulted calls appear in methods() too.
    m_calls.append(call);
    QByteArray body;
    // A call of another method is answered normally and uses up none of the planned faults.
    if (m_nextFault && (m_faultMethod.isEmpty() || m_faultMethod == call.method)) {
        body = writeFault(m_nextFault->code, m_nextFault->text, m_nextFault->codeAsString);
        response.status = m_nextFault->httpStatus;
        if (--m_faultTimes <= 0)
            m_nextFault.reset();
    } else {
        try {
            body = writeResponse(answer(path, call, request));
        } catch (const Fault &fault) {
            body = writeFault(fault.code, fault.text, fault.codeAsString);
            response.status = fault.httpStatus;
        }
    }
    response.set_content(body.toStdString(), "text/xml; charset=utf-8");
}

} // namespace Doubles
