// The listings: TSV on stdout, one header line, rows in identifier order.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "storage/SqlHelper.h"

using Harbek::Helper::DataRow;
using Harbek::Helper::Console::out;

namespace Cli::Commands {

namespace {

// The rows go out in pieces, so a long listing neither waits for its end nor sits twice
// in memory.
class Listing final
{
public:
    explicit Listing(const QStringList &header) { add(header); }
    ~Listing() { flush(); }
    void add(const QStringList &fields)
    {
        m_text += Tsv::line(fields);
        if (m_text.size() > 64 * 1024)
            flush();
    }

private:
    void flush()
    {
        out(m_text);
        m_text.clear();
    }
    QString m_text;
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
    return Done;
}

int articles(const Arguments &args)
{
    const QString group = groupFilter(args, GlobalConfig::gtype::Articles);
    const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::Articles);
    Listing listing({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("group") });
    for (const DataRow &row : SqlHelper::getArticles(group).Rows)
        listing.add({ row.value(QStringLiteral("aid")), row.value(QStringLiteral("title")),
            row.value(QStringLiteral("tags")), names.value(row.value(QStringLiteral("groupid"))) });
    return Done;
}

int keywords(const Arguments &args)
{
    const QString group = groupFilter(args, GlobalConfig::gtype::words);
    const QHash<QString, QString> names = Groups::names(GlobalConfig::gtype::words);
    Listing listing({ QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("group") });
    for (const DataRow &row : SqlHelper::getWords(group).Rows)
        listing.add({ row.value(QStringLiteral("wordid")), row.value(QStringLiteral("word")),
            row.value(QStringLiteral("url")), names.value(row.value(QStringLiteral("groupid"))) });
    return Done;
}

int urls(const Arguments &args)
{
    const QString type = siteTypeFilter(args);
    Listing listing({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("type"),
        QStringLiteral("time") });
    for (const DataRow &row : SqlHelper::getUrls(type).Rows)
        listing.add(
            { row.value(QStringLiteral("urlid")), row.value(QStringLiteral("title")), row.value(QStringLiteral("url")),
                row.value(QStringLiteral("webtype")), isoTimeOfStored(row.value(QStringLiteral("retime"))) });
    return Done;
}

} // namespace Cli::Commands
