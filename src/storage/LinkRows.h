#pragma once

#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// The rows a send job draws its links from, read one at a time as a post needs them: the
// keywords (link target, anchor text), or the published posts (address, title). Only rows
// whose id is at most the highest one when the job began are drawn, so the posts of the job
// itself never become its links, and a table of a million rows costs two index lookups to
// open and one or a few per link.
class LinkRows final
{
public:
    enum class Kind { Keywords, EarlierPosts };

    // No rows: every draw finds none.
    LinkRows() = default;
    // The id range of the table, read now (on the calling thread's connection). Throws
    // Harbek::Helper::SqlError when it cannot be read.
    explicit LinkRows(Kind kind);

    bool isEmpty() const { return m_last < m_first; }
    qint64 highestId() const { return m_last; }

    // One row, (link target, text), drawn uniformly among the rows of the range that are
    // still there; `draw(n)` must yield a number in [0, n). After a few draws that land on
    // deleted ids, the row after one of them is taken. std::nullopt when no row is left.
    // Throws Harbek::Helper::SqlError when the table cannot be read.
    std::optional<QPair<QString, QString>> draw(const std::function<qint64(qint64)> &draw) const;

private:
    Kind m_kind = Kind::Keywords;
    qint64 m_first = 1;
    qint64 m_last = 0;
};
