// The two imports of the pages, run without their dialogs: the same parsing, decoding,
// batching and transactions, with the outcome summed up on stderr.

#include "accounts/import/AccountImport.h"
#include "accounts/import/AccountImportSummary.h"
#include "articles/import/ArticleImport.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Progress.h"
#include "sdk/Helper/Console.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kLabel = QStringLiteral("命令行");
// The summary names this many skipped lines or files, then only counts the rest.
constexpr int kListed = 20;

struct Problem
{
    int line = 0; // the line of an account file, for the order
    QString where;
    QString reason;
};

QString problemList(const QList<Problem> &problems)
{
    QString text;
    for (qsizetype i = 0; i < problems.size() && i < kListed; ++i)
        text += QStringLiteral("  %1：%2\n").arg(problems.at(i).where, problems.at(i).reason);
    if (problems.size() > kListed)
        text += QStringLiteral("  ……另有 %1 个未列出\n").arg(problems.size() - kListed);
    return text;
}

QString required(const Arguments &args, const QString &option)
{
    if (!args.has(option) || args.value(option).isEmpty())
        throw usageError(QStringLiteral("需要 --%1").arg(option));
    return args.value(option);
}

} // namespace

int importAccounts(const Arguments &args)
{
    const QString path = args.positional().at(0);
    const QString groupRef = required(args, QStringLiteral("group"));
    const QString type = required(args, QStringLiteral("type"));
    if (!GlobalConfig::WebTypes.contains(type))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(type));

    // The window's result dialog and this command count alike: one summary of the import.
    AccountImportSummary counts;
    QList<SkippedLine> &skipped = counts.skipped;
    QList<ImportedAccount> records;
    try {
        records = AccountImport::Parse(AccountImport::ReadFile(path), &skipped, &counts.lines);
    } catch (const std::exception &e) {
        throw inputError(QStringLiteral("无法读取账号列表文件“%1”，没有导入任何账号：%2")
                             .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
    const QString group = Groups::resolve(GlobalConfig::gtype::Users, groupRef, true);
    counts.records = int(records.size());
    QList<ImportedAccount> &duplicates = counts.duplicates;
    if (!args.has(QStringLiteral("allow-duplicates")))
        duplicates = AccountImport::TakeDuplicates(records, type);
    QList<ImportedAccount> &notStored = counts.notStored;
    AccountImport::Outcome outcome;
    {
        Progress progress(QStringLiteral("导入账号"));
        outcome = AccountImport::StoreAll(
            records, group, type,
            [&](int done) {
                progress.show(done, records.size());
                return true;
            },
            &notStored);
    }
    const int stored = outcome.stored;
    counts.stored = stored;

    QList<Problem> problems;
    for (const SkippedLine &line : std::as_const(skipped))
        problems.append({ line.line, QStringLiteral("第 %1 行").arg(line.line), line.reason });
    for (const ImportedAccount &record : std::as_const(notStored))
        problems.append({ record.line, QStringLiteral("第 %1 行").arg(record.line), QStringLiteral("写入数据库失败") });
    std::stable_sort(
        problems.begin(), problems.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });

    Harbek::Log::ReLog::Put(counts.logLine(path), kLabel);
    QString summary = QStringLiteral("导入账号：存入 %1 个，跳过 %2 行，重复（已有的账号或文件中重复的行）%3 个\n")
                          .arg(stored)
                          .arg(problems.size())
                          .arg(duplicates.size());
    // A lock held beyond the busy timeout, a full disk: the import ended there, once.
    if (!outcome.failure.isEmpty())
        summary
            += QStringLiteral("导入在中途停止：数据库无法继续写入（%1），其后的记录没有导入\n").arg(outcome.failure);
    summary += problemList(problems);
    Console::err(summary);
    return problems.isEmpty() ? Done : DoneWithFailures;
}

int importArticles(const Arguments &args)
{
    const QString folder = args.positional().at(0);
    const QString groupRef = required(args, QStringLiteral("group"));
    // The same tags for every article of the folder, as the window's import gives them.
    const QString tags = args.value(QStringLiteral("tags")).trimmed();
    if (args.has(QStringLiteral("tags")) && tags.isEmpty())
        throw usageError(QStringLiteral("--tags 需要至少一个标签（逗号分隔）"));
    QStringList documents;
    try {
        documents = ArticleImport::ListDocuments(folder);
    } catch (const std::exception &e) {
        throw inputError(QStringLiteral("无法读取文件夹“%1”：%2")
                             .arg(QDir::toNativeSeparators(folder), QString::fromUtf8(e.what())));
    }
    const QString group = Groups::resolve(GlobalConfig::gtype::Articles, groupRef, true);

    QList<Problem> problems;
    QList<Problem> refused; // a link or another name that is no regular file, a file too large
    QStringList empty;
    ArticleImport::Observer observer;
    observer.failed = [&](const QString &path, ArticleImport::Failure kind, const QString &reason) {
        switch (kind) {
        case ArticleImport::Failure::Empty:
            empty.append(QFileInfo(path).fileName()); // skipped, not a failure
            return;
        case ArticleImport::Failure::NotRegularFile:
        case ArticleImport::Failure::TooLarge:
            refused.append({ 0, QFileInfo(path).fileName(), reason });
            return;
        case ArticleImport::Failure::NotStored:
            problems.append({ 0, QFileInfo(path).fileName(), QStringLiteral("未能写入数据库") });
            return;
        case ArticleImport::Failure::Error:
            problems.append({ 0, QFileInfo(path).fileName(), reason });
            return;
        }
    };
    int stored = 0;
    {
        Progress progress(QStringLiteral("导入文章"));
        observer.progress = [&](int done) { progress.show(done, documents.size()); };
        stored = ArticleImport::Store(documents, group, observer, GlobalConfig::config.importMaxBytes(), tags);
    }

    Harbek::Log::ReLog::Put(QStringLiteral("从“%1”导入TXT文档 %2 篇（共 %3 篇）")
                                .arg(QDir::toNativeSeparators(folder))
                                .arg(stored)
                                .arg(documents.size()),
        kLabel);
    // Every document of the folder is in one of the counts, and each one not stored is named.
    QString summary
        = QStringLiteral("导入文章：存入 %1 篇%2（文件夹中有 %3 个 TXT 文档），跳过 %4 个空文件，未能导入 %5 个文件\n")
              .arg(stored)
              .arg(tags.isEmpty() ? QString() : QStringLiteral("（标签：%1）").arg(tags))
              .arg(documents.size())
              .arg(empty.size())
              .arg(problems.size());
    if (!empty.isEmpty()) {
        summary += QStringLiteral("  跳过的空文件：") + empty.mid(0, kListed).join(QStringLiteral("、"));
        if (empty.size() > kListed)
            summary += QStringLiteral(" 等 %1 个").arg(empty.size());
        summary += QLatin1Char('\n');
    }
    Console::err(summary + problemList(problems));
    if (!refused.isEmpty())
        Console::err(QStringLiteral("跳过 %1 个文件（符号链接、不是普通文件或超过大小上限 %2 MB，可用设置 importMaxMB "
                                    "调整上限）：\n")
                         .arg(refused.size())
                         .arg(GlobalConfig::config.importMaxMB())
            + problemList(refused));
    // A file left out unread is something to look at, unlike an empty one.
    return problems.isEmpty() && refused.isEmpty() ? Done : DoneWithFailures;
}

} // namespace Cli::Commands
