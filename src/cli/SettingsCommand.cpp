// The send settings: listed as TSV, or set and saved the way the settings dialog saves them
// (sealed, through a temporary file). Each has two names that both set it: the short field name
// of the settings record, which the settings file keeps and older scripts use (a1, b3_1), and a
// readable one for people (wait-post, keyword-links-count).

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "state/GlobalConfig.h"

#include <functional>

namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

// The spinners of the settings dialog take whole seconds and counts in this range.
constexpr int kMaxNumber = 10000;

struct Field
{
    QString key; // the record's field name, as the settings file keeps it
    QString name; // the readable name
    QString meaning;
    std::function<QString(const configParam &)> get;
    // Checks and stores a value text; false (nothing stored) when the text is not a value.
    std::function<bool(configParam &, const QString &)> set;
};

// Builds a setter for a whole number from 0 to max, both included. The text must parse completely
// as decimal, so with max 10000 "10000" is stored, while "10001", "-1", "2.5" and an empty text
// are refused before the record is touched.
std::function<bool(configParam &, const QString &)> number(void (configParam::*setter)(int), int max)
{
    return [setter, max](configParam &config, const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok || value < 0 || value > max)
            return false;
        (config.*setter)(value);
        return true;
    };
}

// Builds a setter for a switch. Case does not matter, so "TRUE" and "1" both store true; other
// words such as "yes" are refused and the record keeps its value.
std::function<bool(configParam &, const QString &)> flag(void (configParam::*setter)(bool))
{
    return [setter](configParam &config, const QString &text) {
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            (config.*setter)(true);
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            (config.*setter)(false);
        else
            return false;
        return true;
    };
}

// Writes the words that flag() accepts, so a listed value can be given back as an assignment.
QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

const QList<Field> &fields()
{
    static const QList<Field> list {
        { QStringLiteral("a1"), QStringLiteral("wait-post"), QStringLiteral("发文间隔（秒）：全部发送时每发一篇后等待"),
            [](const configParam &c) { return QString::number(c.a1()); }, number(&configParam::setA1, kMaxNumber) },
        { QStringLiteral("a2"), QStringLiteral("wait-account"),
            QStringLiteral("账号间隔（秒）：轮流发送时每发一篇后、全部发送时每个账号发完后等待"),
            [](const configParam &c) { return QString::number(c.a2()); }, number(&configParam::setA2, kMaxNumber) },
        { QStringLiteral("a3"), QStringLiteral("schedule"), QStringLiteral("发送方式：0 轮流发送，1 全部发送"),
            [](const configParam &c) { return QString::number(c.a3()); }, number(&configParam::setA3, 1) },
        { QStringLiteral("b1"), QStringLiteral("synonyms"), QStringLiteral("同义词替换（true/false）"),
            [](const configParam &c) { return flagText(c.b1()); }, flag(&configParam::setB1) },
        { QStringLiteral("b2"), QStringLiteral("shuffle"), QStringLiteral("段落随机打乱（true/false）"),
            [](const configParam &c) { return flagText(c.b2()); }, flag(&configParam::setB2) },
        { QStringLiteral("b3"), QStringLiteral("keyword-links"), QStringLiteral("插入关键词链接（true/false）"),
            [](const configParam &c) { return flagText(c.b3()); }, flag(&configParam::setB3) },
        { QStringLiteral("b3_1"), QStringLiteral("keyword-links-count"), QStringLiteral("插入关键词链接的个数"),
            [](const configParam &c) { return QString::number(c.b3_1()); }, number(&configParam::setB3_1, kMaxNumber) },
        { QStringLiteral("b4"), QStringLiteral("post-links"), QStringLiteral("插入已发布文章的链接（true/false）"),
            [](const configParam &c) { return flagText(c.b4()); }, flag(&configParam::setB4) },
        { QStringLiteral("b4_1"), QStringLiteral("post-links-count"), QStringLiteral("插入已发布文章链接的个数"),
            [](const configParam &c) { return QString::number(c.b4_1()); }, number(&configParam::setB4_1, kMaxNumber) },
        { QStringLiteral("lanes"), QStringLiteral("lanes"),
            QStringLiteral("按网站并行发送：不同网站类型同时发送（true/false）"),
            [](const configParam &c) { return flagText(c.lanes()); }, flag(&configParam::setLanes) },
        { QStringLiteral("checkConcurrency"), QStringLiteral("check-concurrency"),
            QStringLiteral("检查账号时每种网站同时检查的账号数（1–64）"),
            [](const configParam &c) { return QString::number(c.checkConcurrency()); },
            [](configParam &c, const QString &t) {
                bool ok = false;
                const int value = t.toInt(&ok, 10);
                if (!ok || value < 1 || value > 64)
                    return false;
                c.setCheckConcurrency(value);
                return true;
            } },
        { QStringLiteral("includeUnhealthy"), QStringLiteral("include-unhealthy"),
            QStringLiteral("发送时也使用上次检查异常的账号（true/false）"),
            [](const configParam &c) { return flagText(c.includeUnhealthy()); },
            flag(&configParam::setIncludeUnhealthy) },
        { QStringLiteral("importMaxMB"), QStringLiteral("import-max-mb"),
            QStringLiteral("导入文章时单个文件的大小上限（MB，1–1024），更大的文件跳过"),
            [](const configParam &c) { return QString::number(c.importMaxMB()); },
            [](configParam &c, const QString &t) {
                bool ok = false;
                const int value = t.toInt(&ok, 10);
                if (!ok || value < 1 || value > 1024)
                    return false;
                c.setImportMaxMB(value);
                return true;
            } },
        { QStringLiteral("blogHeadStr"), QStringLiteral("head"), QStringLiteral("加在每篇正文前面的文字（HTML）"),
            [](const configParam &c) { return c.blogHeadStr(); },
            [](configParam &c, const QString &t) {
                c.setBlogHeadStr(t);
                return true;
            } },
        { QStringLiteral("blogEndStr"), QStringLiteral("tail"), QStringLiteral("加在每篇正文后面的文字（HTML）"),
            [](const configParam &c) { return c.blogEndStr(); },
            [](configParam &c, const QString &t) {
                c.setBlogEndStr(t);
                return true;
            } },
    };
    return list;
}

// The field that `key` names, by its short key or its readable name; null when none does.
const Field *find(const QString &key)
{
    for (const Field &field : fields()) {
        if (field.key == key || field.name == key)
            return &field;
    }
    return nullptr;
}

} // namespace

int settings(const Arguments &args)
{
    configParam &config = GlobalConfig::config;
    if (args.positional().isEmpty()) {
        // The readable name after the value: a script that reads the first two columns keeps
        // working.
        QString text = Tsv::line(
            { QStringLiteral("key"), QStringLiteral("value"), QStringLiteral("name"), QStringLiteral("meaning") });
        for (const Field &field : fields())
            text += Tsv::line({ field.key, field.get(config), field.name, field.meaning });
        Console::out(text);
        return Done;
    }
    // Every assignment is checked on a copy first: one bad value changes nothing.
    configParam changed;
    changed.assignFrom(config);
    for (const QString &assignment : args.positional()) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw usageError(QStringLiteral("设置应写成 名称=值（例如 wait-account=120）：%1").arg(assignment));
        const QString key = assignment.left(equals);
        const Field *field = find(key);
        if (!field)
            throw usageError(QStringLiteral("未知的设置：%1（postloom settings 列出全部设置的名称）").arg(key));
        if (!field->set(changed, assignment.mid(equals + 1)))
            throw inputError(
                QStringLiteral("设置 %1 的值无效：%2（%3）").arg(key, assignment.mid(equals + 1), field->meaning));
    }
    config.assignFrom(changed);
    QString error;
    if (!GlobalConfig::saveConfig(&error))
        throw inputError(QStringLiteral("无法保存发送设置：%1").arg(error));
    return Done;
}

} // namespace Cli::Commands
