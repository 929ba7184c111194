#pragma once

#include <QString>

namespace Harbek::WebSubmit {

// The site type whose traffic the calling thread makes: HttpClient reads it to apply that
// site type's settings of `sites.ini` (its private certificate authority) to every request,
// redirects and token refreshes included, without each routine passing its key to every
// call. The registry's frame of each routine opens one around the routine, the desktop
// authorisation around its token requests. Scopes nest; the innermost wins. Thread-local:
// a scope never reaches another thread.
class SiteScope final
{
public:
    explicit SiteScope(const QString &siteKey);
    ~SiteScope();
    SiteScope(const SiteScope &) = delete;
    SiteScope &operator=(const SiteScope &) = delete;

    // The key of the innermost scope on this thread; empty outside every scope.
    static QString current();

private:
    QString m_previous;
};

} // namespace Harbek::WebSubmit
