/*
 * Keeps site types in a list and finds them by exact, case-sensitive key.
 */
#include "state/SiteTypeTable.h"

// Checks before appending, so a refused key leaves the table unchanged. GlobalConfig::LoadRun
// clears the table first and can therefore run again.
void SiteTypeTable::add(const QString &key, const QString &name)
{
    if (contains(key))
        throw std::logic_error("site type added twice: " + key.toStdString());
    m_entries.append({ key, name });
}

bool SiteTypeTable::contains(const QString &key) const
{
    for (const Entry &e : m_entries)
        if (e.key == key)
            return true;
    return false;
}

QString SiteTypeTable::name(const QString &key) const
{
    for (const Entry &e : m_entries)
        if (e.key == key)
            return e.name;
    throw std::out_of_range("unknown site type: " + key.toStdString());
}

QString SiteTypeTable::nameOr(const QString &key, const QString &fallback) const
{
    for (const Entry &e : m_entries)
        if (e.key == key)
            return e.name;
    return fallback;
}
