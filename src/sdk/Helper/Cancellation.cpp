#include "sdk/Helper/Cancellation.h"

namespace Harbek::Helper {

namespace {
thread_local std::stop_token t_current;
}

std::stop_token Cancellation::current()
{
    return t_current;
}

Cancellation::Scope::Scope(std::stop_token token)
    : m_previous(t_current)
{
    t_current = std::move(token);
}

Cancellation::Scope::~Scope()
{
    t_current = std::move(m_previous);
}

} // namespace Harbek::Helper
