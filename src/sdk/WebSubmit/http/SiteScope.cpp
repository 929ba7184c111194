#include "sdk/WebSubmit/http/SiteScope.h"

namespace Harbek::WebSubmit {

namespace {
thread_local QString t_siteKey;
} // namespace

SiteScope::SiteScope(const QString &siteKey)
    : m_previous(t_siteKey)
{
    t_siteKey = siteKey;
}

SiteScope::~SiteScope()
{
    t_siteKey = m_previous;
}

QString SiteScope::current()
{
    return t_siteKey;
}

} // namespace Harbek::WebSubmit
