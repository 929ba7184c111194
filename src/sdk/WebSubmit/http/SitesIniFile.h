#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace Harbek::WebSubmit {

// `sites.ini` as the site settings dialog edits it (SiteConfig reads it). A value set here
// replaces the line that held it or joins the end of its section; every other line
// (comments, keys and sections the dialog does not know) stays as the operator wrote it.
// Sections and names compare case-insensitively, as SiteConfig reads them.
class SitesIniFile final
{
public:
    // The file in the SDK's data folder; a missing file is an empty one.
    static SitesIniFile load();
    static SitesIniFile fromText(const QString &text);

    QString value(const QString &section, const QString &name) const;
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

    // [first line after the header, end) of the section, or {-1, -1} when it is missing.
    std::pair<qsizetype, qsizetype> sectionRange(const QString &section) const;
    qsizetype findKey(const QString &section, const QString &name) const;
};

} // namespace Harbek::WebSubmit
