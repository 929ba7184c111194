/*
 * Answers redirects by path and echoes whatever is not a redirect, so a test can see which method,
 * target and body arrived at the end of a chain.
 */
#include "support/doubles/EchoDouble.h"

namespace Doubles {

EchoDouble::~EchoDouble()
{
    stop();
}

void EchoDouble::setAwayTarget(const QString &url)
{
    std::lock_guard lock(m_mutex);
    m_away = url.toStdString();
}

void EchoDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    const std::string &path = request.path;
    // `rfind(prefix, 0) == 0` means "starts with". /hop/2 leads to /hop/1, then /hop/0, which is
    // excluded here and falls through to the echo.
    if (path.rfind("/hop/", 0) == 0 && path != "/hop/0") {
        response.status = 307;
        response.set_header("Location", "/hop/" + std::to_string(std::stoi(path.substr(5)) - 1));
        return;
    }
    if (path == "/see-other") {
        response.status = 303;
        response.set_header("Location", "/hop/0");
        return;
    }
    // /away/<status>: that redirect to the away target (plain /away: 307).
    if (path == "/away" || path.rfind("/away/", 0) == 0) {
        response.status = path == "/away" ? 307 : std::stoi(path.substr(6));
        response.set_header("Location", m_away);
        return;
    }
    response.set_content(request.method + " " + request.target + "\n" + request.body, "text/plain");
}

} // namespace Doubles
