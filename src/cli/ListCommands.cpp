// The listings: TSV on stdout, one header line, rows in identifier order.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/TimeHelper.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "storage/SqlHelper.h"

using Harbek::Helper::DataRow;

namespace Cli::Commands {

namespace {

// TSV on standard output, one line per row as it is read (a long listing neither waits for
// its end nor sits in memory).
class Listing final
{
public:
    explicit Listing(const QStringList &header) { add(header); }
    void add(const QStringList &fields)
    {
        Tsv::append(m_out.text(), fields);
        m_out.lineDone();
    }
    void finish() { m_out.finish(); }

private:
    LineStream m_out;
};

QString siteTypeFilter(const Arguments &args)
{
    const QString key = args.value(QStringLiteral("type"));
    if (!key.isEmpty() && !GlobalConfig::WebTypes.contains(key))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(key));
    return key;
}

QString groupFilter(const Arguments &args, GlobalConfig::gtype kind)
{
    if (!args.has(QStringLiteral("group")))
        return {};
    return Groups::resolve(kind, args.value(QStringLiteral("group")), false);
}

} // namespace

int groups(const Arguments &args)
{
    QList<GlobalConfig::gtype> kinds { GlobalConfig::gtype::Users, GlobalConfig::gtype::Articles,
        GlobalConfig::gtype::words };
    if (!args.positional().isEmpty())
        kinds = { Groups::kindOf(args.positional().first()) };
    Listing listing({ QStringLiteral("id"), QStringLiteral("kind"), QStringLiteral("name") });
    for (GlobalConfig::gtype kind : kinds) {
        for (const DataRow &row : SqlHelper::getGroups(kind).Rows)
            listing.add(
                { row.value(QStringLiteral("groupid")), Groups::wordOf(kind), row.value(QStringLiteral("gname")) });
    }
    listing.finish();
    return Done;
}

int accounts(const Arguments &args)
{
    const QString group = groupFilter(args, GlobalConfig::gtype::Users);
    const QString type = siteTypeFilter(args);
    const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Users);
    Listing listing({ QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("group"),
        QStringLiteral("health"), QStringLiteral("proxy") });
    SqlHelper::forEachUser(group, type, [&](DataRow &row) {
        listing.add({ row.value(QStringLiteral("userid")), row.value(QStringLiteral("username")),
            row.value(QStringLiteral("webtype")), names.value(row.value(QStringLiteral("groupid"))),
            row.value(QStringLiteral("health")),
            Harbek::WebSubmit::AccountProxy::displayText(row.value(QStringLiteral("proxy"))) });
    });
    listing.finish();
    return Done;
}

int articles(const Arguments &args)
{
    const QString group = groupFilter(args, GlobalConfig::gtype::Articles);
    const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Articles);
    Listing listing({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("group") });
    // Columns by place: aid, title, content, tags, groupid (Catalogue::ListArticles).
    SqlHelper::forEachArticle(group, [&](DataRow &row) {
        listing.add({ row.value(qsizetype(0)), row.value(1), row.value(3), names.value(row.value(4)) });
    });
    listing.finish();
    return Done;
}

int keywords(const Arguments &args)
{
    const QString group = groupFilter(args, GlobalConfig::gtype::words);
    const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::words);
    Listing listing({ QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("group") });
    // Columns by place: wordid, word, url, groupid (Catalogue::ListWords).
    SqlHelper::forEachWord(group, [&](DataRow &row) {
        listing.add({ row.value(qsizetype(0)), row.value(1), row.value(2), names.value(row.value(3)) });
    });
    listing.finish();
    return Done;
}

int urls(const Arguments &args)
{
    const QString type = siteTypeFilter(args);
    Listing listing({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("type"),
        QStringLiteral("time") });
    Harbek::Helper::LocalTimes times;
    // Columns by place: urlid, title, url, webtype, retime (Catalogue::ListUrls).
    SqlHelper::forEachUrl(type, [&](DataRow &row) {
        listing.add(
            { row.value(qsizetype(0)), row.value(1), row.value(2), row.value(3), times.ofStoredLocal(row.value(4)) });
    });
    listing.finish();
    return Done;
}

} // namespace Cli::Commands
