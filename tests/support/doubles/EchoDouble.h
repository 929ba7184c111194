#pragma once

#include "support/doubles/HttpDouble.h"

namespace Doubles {

// A plain HTTP endpoint for the HTTP layer's own tests:
//   /hop/<n>      307 to /hop/<n-1> (method and body kept), /hop/0 answers;
//   /see-other    303 to /hop/0;
//   /away         307 to the address set with setAwayTarget; /away/<status> that status;
//   anything else 200 text/plain "<METHOD> <target>\n<body>".
class EchoDouble final : public HttpDouble
{
public:
    ~EchoDouble() override;
    void setAwayTarget(const QString &url);

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    std::string m_away;
};

} // namespace Doubles
