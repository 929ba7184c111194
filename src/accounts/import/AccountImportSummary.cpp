#include "accounts/import/AccountImportSummary.h"

#include <QDir>
#include <QStringList>

namespace {

QString lineList(const QList<int> &lines, int limit)
{
    QStringList shown;
    for (qsizetype i = 0; i < lines.size() && i < limit; ++i)
        shown.append(QString::number(lines.at(i)));
    QString text = QStringLiteral("第 ") + shown.join(QStringLiteral("、")) + QStringLiteral(" 行");
    if (lines.size() > limit)
        text += QStringLiteral("等 %1 行").arg(lines.size());
    return text;
}

QList<int> linesOf(const QList<ImportedAccount> &records)
{
    QList<int> lines;
    lines.reserve(records.size());
    for (const ImportedAccount &record : records)
        lines.append(record.line);
    return lines;
}

} // namespace

QString AccountImportSummary::describe(int limit) const
{
    QStringList lines;
    lines << QStringLiteral("导入了 %1 个账号。").arg(stored);
    if (!skipped.isEmpty()) {
        lines << QStringLiteral("跳过 %1 行（不是“账号%2密码”的格式）：")
                     .arg(skipped.size())
                     .arg(AccountImport::FieldSeparator());
        for (qsizetype i = 0; i < skipped.size() && i < limit; ++i)
            lines << QStringLiteral("  第 %1 行：%2").arg(skipped.at(i).line).arg(skipped.at(i).reason);
        if (skipped.size() > limit)
            lines << QStringLiteral("  ……另有 %1 行").arg(skipped.size() - limit);
    }
    if (!duplicates.isEmpty())
        lines << QStringLiteral("跳过 %1 个重复的账号（同一网站类型下已有同名账号，或文件中前面已出现）：%2")
                     .arg(duplicates.size())
                     .arg(lineList(linesOf(duplicates), limit));
    if (!notStored.isEmpty())
        lines << QStringLiteral("%1 个账号未能写入数据库：%2")
                     .arg(notStored.size())
                     .arg(lineList(linesOf(notStored), limit));
    return lines.join(u'\n');
}

QString AccountImportSummary::logLine(const QString &path) const
{
    QString line = QStringLiteral(
        "从“%1”导入账号：文件共 %2 行、%3 条记录；导入了 %4 个账号，跳过 %5 行（不是“账号%6密码”的格式），"
        "跳过 %7 个重复的账号")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(lines)
                       .arg(records)
                       .arg(stored)
                       .arg(skipped.size())
                       .arg(AccountImport::FieldSeparator())
                       .arg(duplicates.size());
    if (!notStored.isEmpty())
        line += QStringLiteral("，%1 个账号未能写入数据库").arg(notStored.size());
    return line;
}

QString AccountImportSummary::formatHelp()
{
    return QStringLiteral("账号列表文件的格式：每行一个账号，账号和密码之间用 ") + AccountImport::FieldSeparator()
        + QStringLiteral(" 分隔，例如：\n\n"
                         "zhangsan----mima123\n"
                         "lisi@example.com----abc456\n"
                         "wangwu----pw789----socks5h://用户名:代理密码@主机:1080\n\n"
                         "第三栏可以写这个账号自己的代理（http://、https://、socks5://、socks5h://），"
                         "不是代理地址的第三栏和之后的内容会被忽略。"
                         "没有分隔符、或者账号或密码为空的行会被跳过；"
                         "账号和密码前后的空格会原样保留。"
                         "文件编码可以是 UTF-8 或 GBK。");
}
