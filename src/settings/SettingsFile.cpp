#include "settings/SettingsFile.h"

#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/StringHelper.h"

#include <QFile>
#include <QSaveFile>

using Harbek::Helper::ConvertHelper;
using Harbek::Helper::StringHelper;

namespace SettingsFile {

namespace {

QString openTag(const char *field)
{
    return QStringLiteral("{{pl.") + QLatin1String(field) + QStringLiteral("}}");
}

QString closeTag(const char *field)
{
    return QStringLiteral("{{/pl.") + QLatin1String(field) + QStringLiteral("}}");
}

QString entry(const char *field, const QString &value)
{
    return openTag(field) + value + closeTag(field);
}

QString flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString valueOf(const QString &text, const char *field)
{
    return StringHelper::GetCenterValue(text, openTag(field), closeTag(field), QString());
}

} // namespace

QString plainText(const configParam &c)
{
    return entry("a1", QString::number(c.a1())) + entry("a2", QString::number(c.a2())) + entry("b1", flag(c.b1()))
        + entry("b2", flag(c.b2())) + entry("b3", flag(c.b3())) + entry("b3_1", QString::number(c.b3_1()))
        + entry("b4", flag(c.b4())) + entry("b4_1", QString::number(c.b4_1())) + entry("blogHeadStr", c.blogHeadStr())
        + entry("blogEndStr", c.blogEndStr())
        // The schedule has its own entry, so a saved schedule is restored at the next start.
        + entry("a3", QString::number(c.a3()));
}

void parsePlainText(const QString &text, configParam &c)
{
    c.setA1(ConvertHelper::ToInt(valueOf(text, "a1")));
    c.setA2(ConvertHelper::ToInt(valueOf(text, "a2")));
    c.setB1(ConvertHelper::ToBool(valueOf(text, "b1"), false));
    c.setB2(ConvertHelper::ToBool(valueOf(text, "b2"), false));
    c.setB3(ConvertHelper::ToBool(valueOf(text, "b3"), false));
    c.setB3_1(ConvertHelper::ToInt(valueOf(text, "b3_1")));
    c.setB4(ConvertHelper::ToBool(valueOf(text, "b4"), false));
    c.setB4_1(ConvertHelper::ToInt(valueOf(text, "b4_1")));
    c.setBlogHeadStr(valueOf(text, "blogHeadStr"));
    c.setBlogEndStr(valueOf(text, "blogEndStr"));
    c.setA3(ConvertHelper::ToInt(valueOf(text, "a3")));
}

bool read(const QString &path, configParam &config, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString scrambled = QString::fromUtf8(file.readAll());
    QString plain;
    try {
        plain = Harbek::Helper::MySecurity::SDecryptString(scrambled);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    parsePlainText(plain, config);
    return true;
}

bool write(const QString &path, const configParam &config, QString *error)
{
    QString scrambled;
    try {
        scrambled = Harbek::Helper::MySecurity::SEncryptString(plainText(config));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    // A disk that fills up takes only part of the text without reporting an error: unless all
    // of it was written, the file is not committed and the old one stays.
    const QByteArray bytes = scrambled.toUtf8();
    Harbek::Helper::ProcessGuard::replaceSymlink(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (const qint64 written = file.write(bytes); written != bytes.size()) {
        if (error)
            *error = written < 0
                ? file.errorString()
                : QStringLiteral("磁盘空间不足，设置文件只能写入 %1 / %2 字节").arg(written).arg(bytes.size());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace SettingsFile
