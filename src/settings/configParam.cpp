#include "settings/configParam.h"

configParam::configParam() = default; // the defaults are the member initialisers

QString configParam::blogHeadStr() const
{
    std::lock_guard lock(m_textMutex);
    // The return value is copied before the lock is released.
    return _blogHeadStr;
}

void configParam::setBlogHeadStr(const QString &v)
{
    std::lock_guard lock(m_textMutex);
    _blogHeadStr = v;
}

QString configParam::blogEndStr() const
{
    std::lock_guard lock(m_textMutex);
    return _blogEndStr;
}

void configParam::setBlogEndStr(const QString &v)
{
    std::lock_guard lock(m_textMutex);
    _blogEndStr = v;
}

void configParam::assignFrom(const configParam &other)
{
    setA1(other.a1());
    setA2(other.a2());
    setA3(other.a3());
    setB1(other.b1());
    setB2(other.b2());
    setB3(other.b3());
    setB3_1(other.b3_1());
    setB4(other.b4());
    setB4_1(other.b4_1());
    setBlogHeadStr(other.blogHeadStr());
    setBlogEndStr(other.blogEndStr());
    setAllowRepeat(other.allowRepeat());
    setLanes(other.lanes());
    setCheckConcurrency(other.checkConcurrency());
    setIncludeUnhealthy(other.includeUnhealthy());
    setImportMaxMB(other.importMaxMB());
}
