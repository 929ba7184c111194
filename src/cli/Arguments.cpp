/*
 * Splits a command line in two passes. The first takes out the data folder and leaves the other
 * words in their order; the second sorts such words into positionals, flags and valued options,
 * using the table of options the caller accepts. Both stop recognising options at "--". The first
 * pass reports a problem in its result, while the second throws a usage error.
 */
#include "cli/Arguments.h"

#include "cli/ExitCode.h"

namespace Cli {

namespace {

const QString kData = QStringLiteral("--data");
const QString kEndOfOptions = QStringLiteral("--");

} // namespace

Invocation parseInvocation(const QStringList &arguments)
{
    Invocation invocation;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (!optionsEnded && word == kEndOfOptions) {
            optionsEnded = true;
            // The marker stays in the words because parse must see it too; without it, a later
            // word such as "--x" would be taken for an option there.
            invocation.words.append(word);
            continue;
        }
        if (!optionsEnded && word == kData) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                invocation.error = QStringLiteral("--data 需要一个文件夹");
                return invocation;
            }
            // Stepping over the folder here keeps it out of the remaining words. If --data is
            // given again, the later folder replaces this one.
            invocation.dataFolder = arguments.at(++i);
            continue;
        }
        if (!optionsEnded && word.startsWith(kData + QLatin1Char('='))) {
            invocation.dataFolder = word.mid(kData.size() + 1);
            if (invocation.dataFolder.isEmpty()) {
                invocation.error = QStringLiteral("--data 需要一个文件夹");
                return invocation;
            }
            continue;
        }
        invocation.words.append(word);
    }
    return invocation;
}

Arguments Arguments::parse(const QStringList &words, const OptionTable &accepted)
{
    Arguments args;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        // A lone "-" is positional because commands use it for standard input. Words with a single
        // dash, such as "-x", are positional as well.
        if (optionsEnded || word == QLatin1String("-") || !word.startsWith(QLatin1String("--"))) {
            args.m_positional.append(word);
            continue;
        }
        if (word == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (word == QLatin1String("--help")) {
            // Parsing goes on after this, so a bad option elsewhere still throws.
            args.m_help = true;
            continue;
        }
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        // For "--tags=a=b" the first "=" is at 6, which gives the name "tags" and, below, the
        // value "a=b".
        const QString name = (equals < 0 ? word : word.left(equals)).mid(2);
        if (accepted.flags.contains(name)) {
            if (equals >= 0)
                throw usageError(QStringLiteral("选项 --%1 不带值").arg(name));
            if (args.m_flags.contains(name))
                throw usageError(QStringLiteral("选项 --%1 给了两次").arg(name));
            args.m_flags.insert(name);
            continue;
        }
        if (!accepted.valued.contains(name))
            throw usageError(QStringLiteral("未知的选项：%1").arg(equals < 0 ? word : word.left(equals)));
        if (args.m_values.contains(name))
            throw usageError(QStringLiteral("选项 --%1 给了两次").arg(name));
        QString value;
        if (equals >= 0) {
            value = word.mid(equals + 1);
        } else {
            if (i + 1 >= words.size())
                throw usageError(QStringLiteral("选项 --%1 需要一个值").arg(name));
            // The next word is taken whatever it looks like, even "--" or another option. An empty
            // value can also be written as "--tags=".
            value = words.at(++i);
        }
        args.m_values.insert(name, value);
    }
    return args;
}

} // namespace Cli
