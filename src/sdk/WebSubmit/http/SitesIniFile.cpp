/*
 * Holds sites.ini as a list of raw lines and searches that list on each call, so an edit touches
 * only the lines it has to. Text is split by fromText, changed through setValue or setSecret, and
 * joined again by text for save. Lookups and edits share sectionBlocks and findKey, which return
 * plain line indexes; these go stale once lines are inserted or removed. After a successful save,
 * SiteConfig is told to read the file again.
 */
#include "sdk/WebSubmit/http/SitesIniFile.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <utility>

namespace Harbek::WebSubmit {

namespace {

bool isHeader(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString headerName(const QString &trimmed)
{
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// A line starting with the equals sign has no name, hence eq > 0. Headers are not tested here, so
// "[a=b]" would pass as a key named "[a"; the callers only hand in lines from sectionBlocks, which
// stops at each header.
bool isKeyLine(const QString &raw, const QString &name)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || isComment(line))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

QString clean(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value.trimmed();
}

} // namespace

QString SitesIniFile::filePath()
{
    return QDir(GlobalConfig::DataFolder()).filePath(QStringLiteral("sites.ini"));
}

SitesIniFile SitesIniFile::load()
{
    // With no folder the path would be relative to the working directory, so nothing is opened.
    if (GlobalConfig::DataFolder().isEmpty())
        return SitesIniFile();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return SitesIniFile();
    return fromText(QString::fromUtf8(file.readAll()));
}

SitesIniFile SitesIniFile::fromText(const QString &text)
{
    SitesIniFile file;
    QString normalized = text;
    normalized.remove(QLatin1Char('\r'));
    if (!normalized.isEmpty()) {
        file.m_lines = normalized.split(QLatin1Char('\n'));
        if (file.m_lines.last().isEmpty())
            file.m_lines.removeLast(); // the final line break
    }
    return file;
}

QList<std::pair<qsizetype, qsizetype>> SitesIniFile::sectionBlocks(const QString &section) const
{
    QList<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString line = m_lines[i].trimmed();
        if (!isHeader(line) || headerName(line).compare(section, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = i + 1;
        while (end < m_lines.size() && !isHeader(m_lines[end].trimmed()))
            ++end;
        blocks.append({ i + 1, end });
        // The loop's increment then lands on end, the header that stopped this block, which may
        // open the same section again.
        i = end - 1;
    }
    return blocks;
}

qsizetype SitesIniFile::findKey(const QString &section, const QString &name) const
{
    const auto blocks = sectionBlocks(section);
    // Scanning back from the last line of the last block makes the first hit the line that wins.
    for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
        for (qsizetype i = block->second - 1; i >= block->first; --i) {
            if (isKeyLine(m_lines[i], name))
                return i;
        }
    }
    return -1;
}

QString SitesIniFile::value(const QString &section, const QString &name) const
{
    const qsizetype at = findKey(section, name);
    if (at < 0)
        return QString();
    const QString line = m_lines[at].trimmed();
    // Cuts at the first equals sign only: "a=b=c" gives "b=c".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QHash<QString, QHash<QString, QString>> SitesIniFile::values() const
{
    QHash<QString, QHash<QString, QString>> merged;
    QString section;
    for (const QString &raw : m_lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || isComment(line))
            continue;
        if (isHeader(line)) {
            section = headerName(line).toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty())
            continue;
        // Lines come in file order and insert overwrites, so the last one wins here as in findKey.
        merged[section].insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return merged;
}

void SitesIniFile::setValue(const QString &section, const QString &name, const QString &value)
{
    const QString v = clean(value);
    const QString line = name + QLatin1Char('=') + v;
    qsizetype at = findKey(section, name);
    if (at >= 0) {
        // Other lines of the same name, in any block of the section, would come back if this
        // one went: keep one.
        const auto blocks = sectionBlocks(section);
        for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
            for (qsizetype i = block->second - 1; i >= block->first; --i) {
                if (i != at && isKeyLine(m_lines[i], name)) {
                    m_lines.removeAt(i);
                    if (i < at)
                        --at;
                }
            }
        }
        if (v.isEmpty())
            m_lines.removeAt(at);
        else
            m_lines[at] = line;
        return;
    }
    if (v.isEmpty())
        return;
    const auto blocks = sectionBlocks(section);
    if (blocks.isEmpty()) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
        return;
    }
    // After the last key of the section's last block, before the blank lines and comments
    // that lead into the next section.
    const auto [begin, end] = blocks.last();
    // Stays right under the header when the block holds no key. With the header at 0, a key at 1,
    // a blank at 2, a comment at 3 and the next header at 4, the new line goes in at 2.
    qsizetype insertAt = begin;
    for (qsizetype i = begin; i < end; ++i) {
        const QString t = m_lines[i].trimmed();
        if (!t.isEmpty() && !isComment(t))
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, line);
}

void SitesIniFile::setSecret(const QString &section, const QString &name, const QString &plain)
{
    const QString v = clean(plain);
    // Emptiness is decided on the plain text, because setValue removes the line only when it is
    // given an empty value.
    setValue(section, name, v.isEmpty() ? QString() : Helper::MySecurity::SEncryptString(v));
}

QString SitesIniFile::text() const
{
    // Puts back the final line break that fromText dropped; without lines the text is empty, not
    // one blank line.
    return m_lines.isEmpty() ? QString() : m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool SitesIniFile::save(QString *error) const
{
    QSaveFile file(filePath());
    const QByteArray bytes = text().toUtf8();
    // commit replaces the file only after the open and the full write succeeded; on an earlier
    // failure the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    SiteConfig::readAgain();
    return true;
}

} // namespace Harbek::WebSubmit
