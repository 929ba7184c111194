// export: a table as CSV (RFC 4180) in UTF-8 with a byte-order mark, so spreadsheet
// programs show Chinese; to stdout, or to a file written whole or not at all. Every cell
// goes through the program's one CSV rule (Harbek::Helper::Csv), the send job page's too: a
// value a spreadsheet would run as a formula is written as text.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "storage/SqlHelper.h"

#include <QDir>
#include <QSaveFile>

using Harbek::Helper::DataRow;

namespace Cli::Commands {

namespace {

QString csvOf(const QString &table)
{
    QString text;
    if (table == QLatin1String("urls")) {
        text += Csv::line({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url"),
            QStringLiteral("type"), QStringLiteral("time") });
        for (const DataRow &row : SqlHelper::getUrls(QString()).Rows)
            text += Csv::line({ row.value(QStringLiteral("urlid")), row.value(QStringLiteral("title")),
                row.value(QStringLiteral("url")), row.value(QStringLiteral("webtype")),
                isoTimeOfStored(row.value(QStringLiteral("retime"))) });
    } else if (table == QLatin1String("accounts")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Users);
        text += Csv::line(
            { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("group") });
        SqlHelper::forEachUser(QString(), QString(), [&](DataRow &row) {
            text += Csv::line({ row.value(QStringLiteral("userid")), row.value(QStringLiteral("username")),
                row.value(QStringLiteral("webtype")), names.value(row.value(QStringLiteral("groupid"))) });
        });
    } else if (table == QLatin1String("articles")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Articles);
        text += Csv::line({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("tags"),
            QStringLiteral("group"), QStringLiteral("content") });
        for (const DataRow &row : SqlHelper::getArticles(QString()).Rows)
            text += Csv::line({ row.value(QStringLiteral("aid")), row.value(QStringLiteral("title")),
                row.value(QStringLiteral("tags")), names.value(row.value(QStringLiteral("groupid"))),
                row.value(QStringLiteral("content")) });
    } else if (table == QLatin1String("keywords")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::words);
        text += Csv::line(
            { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("group") });
        for (const DataRow &row : SqlHelper::getWords(QString()).Rows)
            text += Csv::line({ row.value(QStringLiteral("wordid")), row.value(QStringLiteral("word")),
                row.value(QStringLiteral("url")), names.value(row.value(QStringLiteral("groupid"))) });
    } else {
        throw usageError(QStringLiteral("只能导出 urls、accounts、articles 或 keywords，而不是“%1”").arg(table));
    }
    return text;
}

} // namespace

int exportTable(const Arguments &args)
{
    const QByteArray bytes = QByteArray(Csv::Bom) + csvOf(args.positional().first()).toUtf8();
    if (args.positional().size() < 2) {
        Harbek::Helper::Console::outBytes(bytes);
        return Done;
    }
    const QString path = args.positional().at(1);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw inputError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return Done;
}

} // namespace Cli::Commands
