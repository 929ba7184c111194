#include "storage/LinkRows.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Database.h"

using Harbek::Helper::SQLiteHelper;

namespace {

// Tries at a random id before taking the row after one: with few deleted rows the first try
// nearly always lands, and every row is then as likely as any other.
constexpr int Tries = 8;

struct Statements
{
    const QString &range;
    const QString &byId;
    const QString &fromId;
};

Statements statementsOf(LinkRows::Kind kind)
{
    if (kind == LinkRows::Kind::Keywords)
        return { Catalogue::KeywordIdRange, Catalogue::KeywordLinkById, Catalogue::KeywordLinkFrom };
    return { Catalogue::UrlIdRange, Catalogue::UrlLinkById, Catalogue::UrlLinkFrom };
}

} // namespace

LinkRows::LinkRows(Kind kind)
    : m_kind(kind)
{
    SQLiteHelper::ExecuteEach(
        Database::current().connection(), statementsOf(kind).range, {}, [this](Harbek::Helper::DataRow &row) {
            if (row.value(qsizetype(0)).isEmpty())
                return; // an empty table: min and max are NULL
            m_first = row.value(qsizetype(0)).toLongLong();
            m_last = row.value(1).toLongLong();
        });
}

std::optional<QPair<QString, QString>> LinkRows::draw(const std::function<qint64(qint64)> &draw) const
{
    if (isEmpty())
        return std::nullopt;
    const Statements statements = statementsOf(m_kind);
    std::optional<QPair<QString, QString>> found;
    const auto take = [&found](Harbek::Helper::DataRow &row) {
        found = QPair<QString, QString>(row.value(qsizetype(0)), row.value(1));
    };
    qint64 id = m_first;
    for (int i = 0; i < Tries && !found; ++i) {
        id = m_first + draw(m_last - m_first + 1);
        SQLiteHelper::ExecuteEach(Database::current().connection(), statements.byId, { id }, take);
    }
    if (!found) // the next row after the last try, else the first of the range
        SQLiteHelper::ExecuteEach(Database::current().connection(), statements.fromId, { id, m_last }, take);
    if (!found)
        SQLiteHelper::ExecuteEach(Database::current().connection(), statements.fromId, { m_first, m_last }, take);
    return found;
}
