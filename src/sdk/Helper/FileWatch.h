#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace Harbek::Helper {

// Tells whether a file has changed since it was last read, looking at the file (one stat) at
// most once per interval, so that a setting read before every post costs a clock reading.
// A change is a different modification time or size, or the file appearing or going. Not
// thread-safe: its owner guards it.
class FileWatch final
{
public:
    static constexpr std::chrono::milliseconds DefaultInterval { 1000 };

    explicit FileWatch(QString path = QString(), std::chrono::milliseconds interval = DefaultInterval);

    const QString &path() const { return m_path; }

    // Notes the file as it is now; call just before reading it, so that a change made while
    // it is read shows at the next look.
    void record();
    // True when the file differs from what record() noted. Looks at the file only when the
    // interval has passed since the last look (the first call always looks); false otherwise.
    bool changed();

private:
    struct Stamp
    {
        bool exists = false;
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp &) const = default;
    };
    Stamp current() const;

    QString m_path;
    std::chrono::milliseconds m_interval;
    Stamp m_recorded;
    std::chrono::steady_clock::time_point m_lastLook {};
    bool m_lookNextTime = true;
};

} // namespace Harbek::Helper
