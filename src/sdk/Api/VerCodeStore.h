#pragma once

#include "sdk/Api/VerCodeParam.h"

#include <QString>

namespace Harbek::Api {

// The operator's captcha-service settings on disk: `captcha.ini` in the data folder,
// the software id as it stands and the key sealed with the per-user key.
struct VerCodeStore final
{
    static QString filePath(const QString &dataFolder);
    // Fills `param` from the file; a missing file leaves an id of 0 and an empty key.
    // False with `error` set when the file exists but its key cannot be opened.
    static bool load(const QString &dataFolder, VerCodeParam &param, QString *error = nullptr);
    // Writes the file (atomically); false with `error` set when it cannot be written.
    static bool save(const QString &dataFolder, int softId, const QString &softKey, QString *error = nullptr);
};

} // namespace Harbek::Api
