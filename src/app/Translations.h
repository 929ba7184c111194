#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (the file and folder dialogs, the standard buttons of every message box)
// in simplified Chinese, like the rest of the interface, whatever the system's language.
namespace Translations {

// The folder holding Qt's translation files.
QString qtFolder();
// Installs Qt's qtbase_zh_CN translation into `app`; false when the file cannot be loaded,
// and Qt's dialogs then speak English. Call before the first window is made.
bool installQtChinese(QCoreApplication *app);
// The log line for a translation that could not be loaded.
QString missingMessage();

} // namespace Translations
