#include "sdk/Api/VerCodeParam.h"

namespace Harbek::Api {

int VerCodeParam::softId() const
{
    std::lock_guard lock(m_mutex);
    return m_softId;
}

void VerCodeParam::setSoftId(int id)
{
    std::lock_guard lock(m_mutex);
    m_softId = id;
}

QString VerCodeParam::softKey() const
{
    std::lock_guard lock(m_mutex);
    return m_softKey;
}

void VerCodeParam::setSoftKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_softKey = key;
}

} // namespace Harbek::Api
