#include "sdk/Api/VerCodeStore.h"

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/ProcessGuard.h"

#include <QFile>
#include <QSaveFile>
#include <QSettings>

namespace Harbek::Api {

namespace {
const QString kIdKey = QStringLiteral("captcha/softId");
const QString kKeyKey = QStringLiteral("captcha/softKey");
} // namespace

QString VerCodeStore::filePath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/captcha.ini");
}

bool VerCodeStore::load(const QString &dataFolder, VerCodeParam &param, QString *error)
{
    param.setSoftId(0);
    param.setSoftKey(QString());
    const QString path = filePath(dataFolder);
    if (!QFile::exists(path))
        return true;
    QSettings ini(path, QSettings::IniFormat);
    param.setSoftId(ini.value(kIdKey).toInt());
    const QString sealed = ini.value(kKeyKey).toString();
    if (sealed.isEmpty())
        return true;
    try {
        param.setSoftKey(Helper::MySecurity::SDecryptString(sealed));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool VerCodeStore::save(const QString &dataFolder, int softId, const QString &softKey, QString *error)
{
    QString sealed;
    try {
        sealed = softKey.isEmpty() ? QString() : Helper::MySecurity::SEncryptString(softKey);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    // Written by hand rather than through QSettings so that it lands atomically.
    const QByteArray text = "[captcha]\nsoftId=" + QByteArray::number(softId) + "\nsoftKey=" + sealed.toUtf8() + "\n";
    Helper::ProcessGuard::replaceSymlink(filePath(dataFolder));
    QSaveFile file(filePath(dataFolder));
    // A short write (a full disk) is no error to QFileDevice: the whole text or nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Harbek::Api
