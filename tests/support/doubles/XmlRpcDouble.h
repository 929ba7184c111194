#pragma once

#include "support/doubles/HttpDouble.h"
#include "support/doubles/XmlRpcWire.h"

#include <QStringList>

#include <optional>

namespace Doubles {

// A protocol answer that is a fault.
struct Fault
{
    QString code;
    QString text;
    bool codeAsString = false; // some servers send the code as a <string>
    // The HTTP status it comes with: 200 as XML-RPC has it, but WordPress answers with the
    // fault's code as the status when XML-RPC is switched off.
    int httpStatus = 200;
};

// An XML-RPC service on the double: checks what every XML-RPC server checks (POST only,
// an XML body that parses), refuses a request that does not say what it carries or who
// sends it (Content-Type text/xml, User-Agent Postloom/…), and answers each call through
// `answer`, which throws Fault for a fault.
class XmlRpcDouble : public HttpDouble
{
public:
    // The next `times` calls (of `method`, when one is named) are answered with `fault`.
    void failNextCall(const Fault &fault, const QString &method = QString(), int times = 1);
    // The methods called so far, in order (calls the double refused before parsing excluded).
    QStringList methods() const;
    QList<WireCall> calls() const;

protected:
    // Whether `path` is an endpoint; others get 404. Called with m_mutex held.
    virtual bool serves(const QString &path) const = 0;
    virtual WireValue answer(const QString &path, const WireCall &call, const httplib::Request &request) = 0;

private:
    std::optional<Fault> m_nextFault;
    QString m_faultMethod;
    int m_faultTimes = 0;
    QList<WireCall> m_calls;

    void handle(const httplib::Request &request, httplib::Response &response) final;
};

} // namespace Doubles
