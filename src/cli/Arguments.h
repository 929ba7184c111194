#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Cli {

// What the process was started with: the data folder option and the words of the command.
// No command words means the window.
struct Invocation
{
    QString dataFolder; // empty: the usual rule
    QStringList words; // the command and its arguments
    QString error; // a usage error found before the command (exit 2)
};

// Splits the process arguments (without the program name). `--data DIR` and `--data=DIR`
// are taken from anywhere before a lone `--`.
Invocation parseInvocation(const QStringList &arguments);

// The options a command takes.
struct OptionTable
{
    QStringList valued; // --name VALUE or --name=VALUE
    QStringList flags; // --name
};

// The parsed arguments of one command: its positional words and its options. A lone `-`
// is a positional word (standard input); everything after a lone `--` is positional.
class Arguments final
{
public:
    // Throws Cli::Failure (usage) for an unknown option, a valued option without a value,
    // or an option given twice.
    static Arguments parse(const QStringList &words, const OptionTable &accepted);

    const QStringList &positional() const { return m_positional; }
    bool has(const QString &option) const { return m_values.contains(option) || m_flags.contains(option); }
    QString value(const QString &option) const { return m_values.value(option); }
    bool helpWanted() const { return m_help; }

private:
    QStringList m_positional;
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
    bool m_help = false;
};

} // namespace Cli
