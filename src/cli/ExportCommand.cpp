// export: a table as CSV (RFC 4180) in UTF-8 with a byte-order mark, so spreadsheet
// programs show Chinese; to stdout, or to a file written whole or not at all, the rows
// streamed as they are read. Every cell goes through the program's one CSV rule
// (Harbek::Helper::Csv), the send job page's too: a value a spreadsheet would run as a
// formula is written as text.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/TimeHelper.h"
#include "storage/SqlHelper.h"

#include <QDir>
#include <QSaveFile>

using Harbek::Helper::DataRow;

namespace Cli::Commands {

namespace {

// The table's CSV, line by line into `out` as the rows are read.
void writeCsv(const QString &table, LineStream &out)
{
    const auto add = [&out](const QStringList &fields) {
        out.text() += Csv::line(fields);
        out.lineDone();
    };
    if (table == QLatin1String("urls")) {
        add({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("type"),
            QStringLiteral("time") });
        Harbek::Helper::LocalTimes times;
        // Columns by place: urlid, title, url, webtype, retime (Catalogue::ListUrls).
        SqlHelper::forEachUrl(QString(), [&](DataRow &row) {
            add({ row.value(qsizetype(0)), row.value(1), row.value(2), row.value(3),
                times.ofStoredLocal(row.value(4)) });
        });
    } else if (table == QLatin1String("accounts")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Users);
        add({ QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("group") });
        SqlHelper::forEachUser(QString(), QString(), [&](DataRow &row) {
            add({ row.value(QStringLiteral("userid")), row.value(QStringLiteral("username")),
                row.value(QStringLiteral("webtype")), names.value(row.value(QStringLiteral("groupid"))) });
        });
    } else if (table == QLatin1String("articles")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Articles);
        add({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("group"),
            QStringLiteral("content") });
        // Columns by place: aid, title, content, tags, groupid (Catalogue::ListArticles).
        SqlHelper::forEachArticle(QString(), [&](DataRow &row) {
            add({ row.value(qsizetype(0)), row.value(1), row.value(3), names.value(row.value(4)), row.value(2) });
        });
    } else if (table == QLatin1String("keywords")) {
        const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::words);
        add({ QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("group") });
        // Columns by place: wordid, word, url, groupid (Catalogue::ListWords).
        SqlHelper::forEachWord(QString(), [&](DataRow &row) {
            add({ row.value(qsizetype(0)), row.value(1), row.value(2), names.value(row.value(3)) });
        });
    }
    out.finish();
}

} // namespace

int exportTable(const Arguments &args)
{
    const QString table = args.positional().first();
    // Refused before anything is written: no byte-order mark alone on stdout, no file.
    static const QStringList tables { QStringLiteral("urls"), QStringLiteral("accounts"), QStringLiteral("articles"),
        QStringLiteral("keywords") };
    if (!tables.contains(table))
        throw usageError(QStringLiteral("只能导出 urls、accounts、articles 或 keywords，而不是“%1”").arg(table));

    if (args.positional().size() < 2) {
        LineStream out;
        out.text() += QChar(0xFEFF); // Csv::Bom once in UTF-8
        writeCsv(table, out);
        return Done;
    }
    // The file is written as the rows come and takes its name only when all of them are in
    // (QSaveFile): a failure leaves no half file, and an earlier file of that name stays.
    const QString path = args.positional().at(1);
    QSaveFile file(path);
    const auto failed = [&] {
        return inputError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    {
        LineStream out([&](const QByteArray &bytes) {
            if (file.write(bytes) != bytes.size())
                throw failed();
        });
        out.text() += QChar(0xFEFF); // Csv::Bom once in UTF-8
        writeCsv(table, out);
    }
    if (!file.commit())
        throw failed();
    return Done;
}

} // namespace Cli::Commands
