#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Harbek::WebSubmit {

// `sites.ini`, the one reader of the file: the site settings dialog edits it through this
// class and the routines read it through SiteConfig, which is built from it. A section
// written more than once is one section: its blocks are merged and, for a name set in more
// than one line, the last line in the file wins. A value set here replaces that line (the
// other lines of the name go, so none can come back) or joins the end of the section's last
// block; every other line (comments, keys and sections the dialog does not know) stays as the
// operator wrote it. Sections and names compare case-insensitively; keys before the first
// section header belong to no section and are ignored.
class SitesIniFile final
{
public:
    // `sites.ini` in the SDK's data folder.
    static QString filePath();
    // The file in the SDK's data folder; a missing file is an empty one.
    static SitesIniFile load();
    static SitesIniFile fromText(const QString &text);

    QString value(const QString &section, const QString &name) const;
    // Every value, merged as described above: section and name in lower case.
    QHash<QString, QHash<QString, QString>> values() const;
    // Sets `name` in `section`; an empty value removes the line. Line breaks in `value` are
    // dropped and the value trimmed, so no value can start a line of its own.
    void setValue(const QString &section, const QString &name, const QString &value);
    // The same with the value sealed with Helper::MySecurity (empty stays empty).
    void setSecret(const QString &section, const QString &name, const QString &plain);

    QString text() const;
    // Writes the file atomically (a temporary file renamed over it), so a routine reading it
    // at the same moment sees the old or the new file, never half of one. False with `error`
    // set when it cannot be written.
    bool save(QString *error = nullptr) const;

private:
    QStringList m_lines;

    // [first line after the header, end) of each block of the section, in file order.
    QList<std::pair<qsizetype, qsizetype>> sectionBlocks(const QString &section) const;
    // The line that gives `name` its value in `section` (the last one), or -1.
    qsizetype findKey(const QString &section, const QString &name) const;
};

} // namespace Harbek::WebSubmit
