#pragma once

#include "sdk/Api/VerCodeParam.h"

#include <QString>

#include <atomic>

namespace Harbek {

// Process-wide settings of the SDK itself. The application hands them over at start-up.
struct GlobalConfig final
{
    // Captcha-service settings used by posting routines that meet a captcha.
    static Api::VerCodeParam VerCode;
    // When on, every log line is also written to standard error.
    static std::atomic_bool LogConsole;

    // The folder where the SDK keeps its files (logs, login cache). Set once at start-up,
    // before the send thread exists; tests set their own temporary folder.
    static void SetDataFolder(const QString &folder);
    static QString DataFolder();
};

} // namespace Harbek
