#include "sdk/WebSubmit/routines/ServiceTags.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace Harbek::WebSubmit {

namespace {

// Names whose symbols are the point: dropping them would make C++ and C# both "c". The
// more specific forms come first (ASP.NET before .NET). Each is matched where no letter
// or digit stands before it, so "abc++" is left to the general rule.
const QList<std::pair<QRegularExpression, QString>> &commonNames()
{
    static const QList<std::pair<QRegularExpression, QString>> table = [] {
        const std::pair<const char *, const char *> rows[] = {
            { "asp\\.net", "aspnet" },
            { "vb\\.net", "vbnet" },
            { "\\.net", "dotnet" },
            { "c\\+\\+", "cpp" },
            { "c#", "csharp" },
            { "f#", "fsharp" },
            { "node\\.js", "nodejs" },
        };
        QList<std::pair<QRegularExpression, QString>> out;
        for (const auto &[pattern, name] : rows)
            out.append(
                { QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}])") + QLatin1String(pattern),
                      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption),
                    QLatin1String(name) });
        return out;
    }();
    return table;
}

// Ruby's [[:alnum:]] on a Unicode string, which is what Forem checks: letters, marks and
// decimal digits, of any script and plane.
bool keeps(char32_t c, bool underscore)
{
    return QChar::isLetter(c) || QChar::isMark(c) || QChar::category(c) == QChar::Number_DecimalDigit
        || (underscore && c == U'_');
}

} // namespace

QString ServiceTags::word(const QString &tag, const Rules &rules)
{
    QString text = tag;
    for (const auto &[pattern, name] : commonNames())
        text.replace(pattern, name);
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (keeps(c, rules.underscore))
            out += QString::fromUcs4(&c, 1);
    }
    return rules.lowercase ? out.toLower() : out;
}

ServiceTags ServiceTags::apply(const QStringList &tags, const Rules &rules)
{
    ServiceTags result;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        const QString w = word(tag, rules);
        if (w.isEmpty()) {
            result.dropped << QStringLiteral("%1（没有可用的字符）").arg(tag);
            continue;
        }
        if (rules.maxLength > 0 && w.toUcs4().size() > rules.maxLength) {
            result.dropped << QStringLiteral("%1（超过 %2 个字符）").arg(tag).arg(rules.maxLength);
            continue;
        }
        if (seen.contains(w.toLower())) {
            result.dropped << QStringLiteral("%1（与前面的标签同为 %2）").arg(tag, w);
            continue;
        }
        if (rules.maxCount > 0 && result.tags.size() >= rules.maxCount) {
            result.dropped << QStringLiteral("%1（每篇最多 %2 个）").arg(tag).arg(rules.maxCount);
            continue;
        }
        seen.insert(w.toLower());
        if (w != tag)
            result.renamed << QStringLiteral("%1 → %2").arg(tag, w);
        result.tags << w;
    }
    return result;
}

QString ServiceTags::changes(const QString &serviceName) const
{
    if (renamed.isEmpty() && dropped.isEmpty())
        return QString();
    QStringList parts;
    if (!renamed.isEmpty())
        parts << QStringLiteral("已改写：") + renamed.join(QStringLiteral("、"));
    if (!dropped.isEmpty())
        parts << QStringLiteral("未发送：") + dropped.join(QStringLiteral("、"));
    return QStringLiteral("%1 的标签按服务的规则调整，%2").arg(serviceName, parts.join(QStringLiteral("；")));
}

} // namespace Harbek::WebSubmit
