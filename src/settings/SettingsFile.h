#pragma once

#include "settings/configParam.h"

#include <QString>

// The settings file: the plain settings text (one tagged entry per field), scrambled with
// the per-user key, UTF-8 without a byte-order mark.
namespace SettingsFile {

// The plain text of `config`: every field's opening tag, value text, closing tag.
QString plainText(const configParam &config);
// Fills every field of `config` from a plain text. A missing entry reads as 0, false or
// empty text; a non-numeric integer as 0; a flag other than "True"/"False" as false.
void parsePlainText(const QString &text, configParam &config);

// Reads `path` into `config`. No file: true, `config` unchanged. A file that cannot be read
// or unscrambled: false with `error` set, and `config` unchanged.
bool read(const QString &path, configParam &config, QString *error = nullptr);
// Writes `config` to `path` through a temporary file renamed over the old one, so a crash
// never leaves half a file. False with `error` set when it cannot be written.
bool write(const QString &path, const configParam &config, QString *error = nullptr);

} // namespace SettingsFile
