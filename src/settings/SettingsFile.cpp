#include "settings/SettingsFile.h"

#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/ProcessGuard.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

using Harbek::Helper::ConvertHelper;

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

// A text value never holds a tag of the file: "{{pl." and "{{/pl." in it are written with
// one backslash more before the dot ("{{pl\.", and "{{pl\\." for a value that held
// "{{pl\.", and so on), and read back with one less. A file written before this escaping
// reads the same unless a value held such a backslash sequence.
QString escaped(QString value)
{
    static const QRegularExpression tagStart(QStringLiteral("\\{\\{(/?)pl(\\\\*)\\."));
    // In a replacement only a backslash before a digit is special: "\\." is written as it is.
    return value.replace(tagStart, QStringLiteral("{{\\1pl\\2\\."));
}

QString unescaped(QString value)
{
    static const QRegularExpression tagStart(QStringLiteral("\\{\\{(/?)pl\\\\(\\\\*)\\."));
    return value.replace(tagStart, QStringLiteral("{{\\1pl\\2."));
}

// Every entry of the text in order, each read up to its own closing tag, so that one
// entry's value can never be taken for another's; the first entry of a name counts. An
// entry whose closing tag is missing is skipped and the reading goes on after its tag.
QHash<QString, QString> entries(const QString &text)
{
    static const QRegularExpression open(QStringLiteral("\\{\\{pl\\.([A-Za-z0-9_]+)\\}\\}"));
    QHash<QString, QString> found;
    qsizetype pos = 0;
    for (;;) {
        const QRegularExpressionMatch m = open.match(text, pos);
        if (!m.hasMatch())
            break;
        const QString name = m.captured(1);
        const QString close = QStringLiteral("{{/pl.") + name + QStringLiteral("}}");
        const qsizetype start = m.capturedEnd();
        const qsizetype end = text.indexOf(close, start);
        if (end < 0) {
            pos = start;
            continue;
        }
        if (!found.contains(name))
            found.insert(name, unescaped(text.mid(start, end - start)));
        pos = end + close.size();
    }
    return found;
}

} // namespace

QString plainText(const configParam &c)
{
    return entry("a1", QString::number(c.a1())) + entry("a2", QString::number(c.a2())) + entry("b1", flag(c.b1()))
        + entry("b2", flag(c.b2())) + entry("b3", flag(c.b3())) + entry("b3_1", QString::number(c.b3_1()))
        + entry("b4", flag(c.b4())) + entry("b4_1", QString::number(c.b4_1()))
        + entry("blogHeadStr", escaped(c.blogHeadStr()))
        + entry("blogEndStr", escaped(c.blogEndStr()))
        // The schedule has its own entry, so a saved schedule is restored at the next start.
        + entry("a3", QString::number(c.a3()))
        // Whether a new job may send a pair an earlier job has sent (default: no).
        + entry("allowRepeat", flag(c.allowRepeat()))
        // Whether a job sends to different site types side by side (default: no).
        + entry("lanes", flag(c.lanes()))
        // Account checks under way at once per site type, and whether a job goes through
        // accounts whose last check found them unusable.
        + entry("checkConcurrency", QString::number(c.checkConcurrency()))
        + entry("includeUnhealthy", flag(c.includeUnhealthy()))
        // The largest article file an import reads, in MB.
        + entry("importMaxMB", QString::number(c.importMaxMB()));
}

void parsePlainText(const QString &text, configParam &c)
{
    const QHash<QString, QString> e = entries(text);
    const auto valueOf = [&e](const char *field) { return e.value(QLatin1String(field)); };
    c.setA1(ConvertHelper::ToInt(valueOf("a1")));
    c.setA2(ConvertHelper::ToInt(valueOf("a2")));
    c.setB1(ConvertHelper::ToBool(valueOf("b1"), false));
    c.setB2(ConvertHelper::ToBool(valueOf("b2"), false));
    c.setB3(ConvertHelper::ToBool(valueOf("b3"), false));
    c.setB3_1(ConvertHelper::ToInt(valueOf("b3_1")));
    c.setB4(ConvertHelper::ToBool(valueOf("b4"), false));
    c.setB4_1(ConvertHelper::ToInt(valueOf("b4_1")));
    c.setBlogHeadStr(valueOf("blogHeadStr"));
    c.setBlogEndStr(valueOf("blogEndStr"));
    c.setA3(ConvertHelper::ToInt(valueOf("a3")));
    c.setAllowRepeat(ConvertHelper::ToBool(valueOf("allowRepeat"), false));
    c.setLanes(ConvertHelper::ToBool(valueOf("lanes"), false));
    c.setCheckConcurrency(valueOf("checkConcurrency").isEmpty() ? configParam::DefaultCheckConcurrency
                                                                : ConvertHelper::ToInt(valueOf("checkConcurrency")));
    c.setIncludeUnhealthy(ConvertHelper::ToBool(valueOf("includeUnhealthy"), false));
    c.setImportMaxMB(valueOf("importMaxMB").isEmpty() ? configParam::DefaultImportMaxMB
                                                      : ConvertHelper::ToInt(valueOf("importMaxMB")));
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
