/*
 * Turns the system clock into a Unix timestamp string.
 */
#include "sdk/Helper/TimeHelper.h"

#include <QDateTime>

namespace Harbek::Helper {

QString TimeHelper::UnixTime()
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

} // namespace Harbek::Helper
