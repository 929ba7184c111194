/*
 * Finds Qt's own translation folder, loads the Chinese base translation from it into the
 * application, and builds the log text the caller uses when that fails.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translations {

QString qtFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString missingMessage()
{
    return QStringLiteral("找不到 Qt 的中文翻译（%1/qtbase_zh_CN.qm），文件对话框和按钮将显示英文；"
                          "安装 qt6-translations-l10n 可解决")
        .arg(QDir::toNativeSeparators(qtFolder()));
}

bool installQtChinese(QCoreApplication *app)
{
    // Owned by the application, so it outlives every window that reads it.
    auto *translator = new QTranslator(app);
    // The order matters: only a loaded translator is installed, and either failure drops it at
    // once.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), qtFolder()) || !app->installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace Translations
