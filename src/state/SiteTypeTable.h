#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

// The site-type table: key -> display name, kept in the order of insertion, which is the
// order every list shows the site types in.
class SiteTypeTable final
{
public:
    struct Entry
    {
        QString key;
        QString name;
    };

    // Adds an entry at the end; a key the table already holds is a failure (std::logic_error).
    void add(const QString &key, const QString &name);
    void clear() { m_entries.clear(); }

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString &key) const;
    // The display name of `key`; throws std::out_of_range for a key the table does not hold.
    QString name(const QString &key) const;
    // The display name, or `fallback` for a key the table does not hold.
    QString nameOr(const QString &key, const QString &fallback) const;

    const QList<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    QList<Entry> m_entries; // 15 entries: a linear scan beats any map here
};
