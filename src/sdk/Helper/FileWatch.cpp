/*
 * Compares the stamp noted by record() with a fresh one, spacing the looks by a steady clock that
 * wall-clock adjustments do not affect. changed() leaves the noted stamp alone, so a difference is
 * reported at each look until record() runs again.
 */
#include "sdk/Helper/FileWatch.h"

#include <QFileInfo>

namespace Harbek::Helper {

FileWatch::FileWatch(QString path, std::chrono::milliseconds interval)
    : m_path(std::move(path))
    , m_interval(interval)
{ }

FileWatch::Stamp FileWatch::current() const
{
    if (m_path.isEmpty())
        return {};
    const QFileInfo info(m_path);
    if (!info.exists())
        return {};
    return { true, info.fileTime(QFileDevice::FileModificationTime), info.size() };
}

void FileWatch::record()
{
    m_recorded = current();
    m_lastLook = std::chrono::steady_clock::now();
    m_lookNextTime = false;
}

bool FileWatch::changed()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_lookNextTime && now - m_lastLook < m_interval)
        return false;
    m_lookNextTime = false;
    m_lastLook = now;
    return current() != m_recorded;
}

} // namespace Harbek::Helper
