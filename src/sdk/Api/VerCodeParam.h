#pragma once

#include <QString>

#include <mutex>

namespace Harbek::Api {

// Settings of the captcha-solving service. Set on the UI thread (start-up, the captcha
// settings dialog), read by posting routines on the send thread, hence the lock.
class VerCodeParam final
{
public:
    int softId() const;
    void setSoftId(int id);
    QString softKey() const;
    void setSoftKey(const QString &key);

private:
    mutable std::mutex m_mutex;
    int m_softId = 0;
    QString m_softKey;
};

} // namespace Harbek::Api
