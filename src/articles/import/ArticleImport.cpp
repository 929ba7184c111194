#include "articles/import/ArticleImport.h"

#include "sdk/Helper/SafeFile.h"
#include "sdk/WebSubmit/convert/PlainTextHtml.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

struct Bom
{
    QStringConverter::Encoding encoding;
    qsizetype length;
    qsizetype unit; // bytes per code unit
};

// UTF-32 before UTF-16: the UTF-32 LE mark begins with the UTF-16 LE one.
std::optional<Bom> byteOrderMark(const QByteArray &bytes)
{
    const auto startsWith = [&bytes](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : mark)
            if (static_cast<unsigned char>(bytes.at(i++)) != c)
                return false;
        return true;
    };
    if (startsWith({ 0x00, 0x00, 0xFE, 0xFF }))
        return Bom { QStringConverter::Utf32BE, 4, 4 };
    if (startsWith({ 0xFF, 0xFE, 0x00, 0x00 }))
        return Bom { QStringConverter::Utf32LE, 4, 4 };
    if (startsWith({ 0xEF, 0xBB, 0xBF }))
        return Bom { QStringConverter::Utf8, 3, 1 };
    if (startsWith({ 0xFE, 0xFF }))
        return Bom { QStringConverter::Utf16BE, 2, 2 };
    if (startsWith({ 0xFF, 0xFE }))
        return Bom { QStringConverter::Utf16LE, 2, 2 };
    return std::nullopt;
}

// A file is decoded in one piece: a sequence cut off at its end is an error, not a state
// kept for bytes that never come.
constexpr QStringConverter::Flags kWhole = QStringConverter::Flag::Stateless;

// UTF-16 written without a mark (some editors and scripts do): a text file in UTF-8 or GBK
// never holds a NUL byte, while UTF-16 holds one in every ASCII character (the separators
// and line breaks at least), on the same side of each pair: odd offsets little-endian, even
// ones big-endian. Bytes where one side holds that many NULs and the other next to none, and
// that decode cleanly in that order, are taken as UTF-16. (Binary data has NULs on both
// sides, or too few.) The evidence must run through the file: at least MinUnmarkedNuls of
// them, in at least three of its four quarters, so that a stray NUL in a short UTF-8 text
// ("<p>a\0b</p>") does not turn it into CJK mojibake.
constexpr qsizetype MinUnmarkedNuls = 4;

std::optional<QString> unmarkedUtf16(const QByteArray &bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenNuls = 0;
    qsizetype oddNuls = 0;
    std::array<qsizetype, 4> evenByQuarter {};
    std::array<qsizetype, 4> oddByQuarter {};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\0')
            continue;
        const size_t quarter = size_t(i * 4 / bytes.size());
        if (i % 2 == 0) {
            ++evenNuls;
            ++evenByQuarter[quarter];
        } else {
            ++oddNuls;
            ++oddByQuarter[quarter];
        }
    }
    const qsizetype units = bytes.size() / 2;
    const qsizetype dominant = std::max(evenNuls, oddNuls);
    const qsizetype other = std::min(evenNuls, oddNuls);
    if (dominant < MinUnmarkedNuls || dominant * 5 < units || other * 8 > dominant)
        return std::nullopt;
    const std::array<qsizetype, 4> &spread = oddNuls > evenNuls ? oddByQuarter : evenByQuarter;
    if (std::count_if(spread.begin(), spread.end(), [](qsizetype n) { return n > 0; }) < 3)
        return std::nullopt;
    QStringDecoder decoder(oddNuls > evenNuls ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, kWhole);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16())
        return std::nullopt;
    return text;
}

// A document of a batch whose insert yielded no identifier.
struct BatchFailed
{
};

} // namespace

const QString &ArticleImport::Extension()
{
    static const QString extension = QStringLiteral(".txt");
    return extension;
}

QString ArticleImport::TitleOf(const QString &fileName)
{
    // A name saved by a Windows editor in capitals loses its ".TXT" as another loses ".txt";
    // an extension in another spelling inside the name ("A.TXT.txt") is part of the title.
    const QString extension = IsDocument(fileName) ? fileName.right(Extension().size()) : Extension();
    QString title = fileName;
    return title.remove(extension, Qt::CaseSensitive);
}

bool ArticleImport::IsDocument(const QString &fileName)
{
    // The extension runs from the name's last dot; ".txt" holds a single dot, so the name's
    // extension is ".txt" exactly when the name ends with it (a name that is only ".txt" too).
    // Letter case says nothing about the content: Windows, where such files are written,
    // does not tell "A.TXT" from "a.txt".
    return fileName.endsWith(Extension(), Qt::CaseInsensitive);
}

QString ArticleImport::Decode(const QByteArray &bytes)
{
    if (const std::optional<Bom> bom = byteOrderMark(bytes)) {
        QStringDecoder decoder(bom->encoding, kWhole);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(bom->length));
        // Qt's UTF-32 decoder lets surrogate code points through as lone surrogates, which
        // no UTF-8 column can hold, and its UTF-16 and UTF-32 decoders drop a character cut
        // off at the end without a word: such a file is as invalid as any other.
        if (decoder.hasError() || !text.isValidUtf16() || (bytes.size() - bom->length) % bom->unit != 0)
            throw TextImportError(QStringLiteral("文件内容不是有效的 %1 文本")
                                      .arg(QString::fromLatin1(QStringConverter::nameForEncoding(bom->encoding)))
                                      .toStdString());
        return text;
    }
    if (std::optional<QString> text = unmarkedUtf16(bytes))
        return *text;
    {
        QStringDecoder utf8(QStringConverter::Utf8, kWhole);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    QStringDecoder gb18030("GB18030", kWhole);
    if (!gb18030.isValid())
        throw TextImportError(QStringLiteral("文件不是 UTF-8 文本，而本机不支持按 GB18030（GBK）读取").toStdString());
    QString text = gb18030.decode(bytes);
    if (gb18030.hasError())
        throw TextImportError(
            QStringLiteral("文件内容既不是有效的 UTF-8 文本，也不是有效的 GBK/GB18030 文本").toStdString());
    return text;
}

QString ArticleImport::ReadDocument(const QString &path, qint64 maxBytes)
{
    using Harbek::Helper::SafeFile;
    const SafeFile::Read read = SafeFile::readRegular(path, maxBytes);
    switch (read.refusal) {
    case SafeFile::Refusal::None:
        break;
    case SafeFile::Refusal::SymLink:
        throw TextImportError(QStringLiteral("是符号链接，导入不跟随链接，没有读取").toStdString(),
            TextImportError::Kind::NotRegularFile);
    case SafeFile::Refusal::NotRegular:
        throw TextImportError(QStringLiteral("不是普通文件（文件夹、管道或设备），没有读取").toStdString(),
            TextImportError::Kind::NotRegularFile);
    case SafeFile::Refusal::TooLarge:
        throw TextImportError(
            QStringLiteral("文件有 %1 字节，超过 %2 字节的上限，没有读取").arg(read.size).arg(maxBytes).toStdString(),
            TextImportError::Kind::TooLarge);
    case SafeFile::Refusal::Unreadable:
        throw TextImportError(read.error.toStdString());
    }
    return Decode(read.bytes);
}

namespace {

// The regular files lying directly in `folder` whose names `keep` accepts, as full paths in
// the order the file system lists them.
QStringList listFiles(const QString &folder, const std::function<bool(const QString &)> &keep)
{
    namespace fs = std::filesystem;
    // std::filesystem rather than QDir: a folder that cannot be listed must say so, where
    // QDir would only answer with an empty list.
    const fs::path root = QFileInfo(folder).filesystemFilePath();
    std::error_code ec;
    QStringList documents;
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The entry itself, not what a link leads to: a link is listed (and refused when it
        // is read), a folder is not.
        std::error_code typeError;
        const fs::file_type type = it->symlink_status(typeError).type();
        if (typeError || type == fs::file_type::directory || type == fs::file_type::not_found)
            continue;
        const QFileInfo info(it->path());
        if (keep(info.fileName()))
            documents.append(info.filePath());
    }
    if (ec)
        throw TextImportError(ec.message());
    return documents;
}

} // namespace

QStringList ArticleImport::ListDocuments(const QString &folder)
{
    return listFiles(folder, [](const QString &name) { return IsDocument(name); });
}

namespace {

// A document skipped without an insert: one with nothing to publish (Empty), or one refused
// unread (NotRegularFile, TooLarge).
struct SkippedDocument
{
    ArticleImport::Failure kind;
    QString reason;
};

// Reads and inserts one document with `tags`; `aid` is what the insert yielded. Throws
// SkippedDocument for a document without text or one refused unread, and an error when the
// file cannot be read or the statement fails.
ImportedArticle storeOne(const QString &path, const QString &groupid, qint64 maxBytes, const QString &tags)
{
    ImportedArticle article;
    article.title = ArticleImport::TitleOf(QFileInfo(path).fileName());
    QString text;
    try {
        text = ArticleImport::ReadDocument(path, maxBytes);
    } catch (const TextImportError &e) {
        if (e.kind() == TextImportError::Kind::Unreadable)
            throw;
        throw SkippedDocument { e.kind() == TextImportError::Kind::TooLarge ? ArticleImport::Failure::TooLarge
                                                                            : ArticleImport::Failure::NotRegularFile,
            QString::fromUtf8(e.what()) };
    }
    if (text.trimmed().isEmpty())
        throw SkippedDocument { ArticleImport::Failure::Empty, QString() };
    article.body = Harbek::WebSubmit::PlainTextHtml::bodyOf(text);
    article.aid = int(SqlHelper::addArticleFromFile(article.title, article.body, groupid, tags));
    return article;
}

} // namespace

int ArticleImport::Store(
    const QStringList &paths, const QString &groupid, const Observer &observer, qint64 maxBytes, const QString &tags)
{
    const int total = int(paths.size());
    const auto cancelled = [&observer] { return observer.cancelled && observer.cancelled(); };
    const auto advance = [&observer](int done) {
        if (observer.progress)
            observer.progress(done);
    };
    int storedCount = 0;
    const auto stored = [&](const ImportedArticle &article) {
        ++storedCount;
        if (observer.stored)
            observer.stored(article);
    };
    const auto failed = [&observer](const QString &path, Failure kind, const QString &reason) {
        if (observer.failed)
            observer.failed(path, kind, reason);
    };

    int next = 0;
    while (next < total && !cancelled()) {
        const int start = next;
        const int end = std::min(total, start + BatchSize);
        QList<ImportedArticle> batch;
        QList<std::pair<QString, SkippedDocument>> skippedInBatch;
        bool clean = true;
        try {
            SqlHelper::inTransaction([&] {
                for (; next < end && !cancelled(); ++next) {
                    try {
                        ImportedArticle article = storeOne(paths.at(next), groupid, maxBytes, tags);
                        if (article.aid <= 0)
                            throw BatchFailed();
                        batch.append(std::move(article));
                    } catch (const SkippedDocument &skipped) {
                        skippedInBatch.append({ paths.at(next), skipped });
                    }
                    advance(next + 1);
                }
            });
        } catch (...) {
            // Whatever failed (a document, the insert, the commit), nothing of the batch is
            // stored: InTransaction has rolled it back.
            clean = false;
        }
        if (clean) {
            for (const ImportedArticle &article : std::as_const(batch))
                stored(article);
            for (const auto &[path, skipped] : std::as_const(skippedInBatch))
                failed(path, skipped.kind, skipped.reason);
            continue;
        }
        // Rolled back: the batch again, each document on its own and reported on its own.
        for (next = start; next < end && !cancelled(); ++next) {
            const QString &path = paths.at(next);
            try {
                const ImportedArticle article = storeOne(path, groupid, maxBytes, tags);
                if (article.aid > 0)
                    stored(article);
                else
                    failed(path, Failure::NotStored, QString());
            } catch (const SkippedDocument &skipped) {
                failed(path, skipped.kind, skipped.reason);
            } catch (const std::exception &e) {
                failed(path, Failure::Error, QString::fromUtf8(e.what()));
            }
            advance(next + 1);
        }
    }
    return storedCount;
}

void ArticleImportSummary::add(const QString &path, ArticleImport::Failure kind, const QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case ArticleImport::Failure::Empty:
        empty.append(name);
        break;
    case ArticleImport::Failure::NotStored:
        failed.append({ name, QStringLiteral("未能写入数据库") });
        break;
    case ArticleImport::Failure::Error:
        failed.append({ name, reason });
        break;
    case ArticleImport::Failure::NotRegularFile:
        notRegular.append(name);
        break;
    case ArticleImport::Failure::TooLarge:
        tooLarge.append(name);
        break;
    }
}

QString ArticleImportSummary::describe(int limit, qint64 maxBytes) const
{
    const auto names = [limit](const QStringList &list) {
        QStringList shown = list.mid(0, limit);
        QString text = QStringLiteral("“") + shown.join(QStringLiteral("”、“")) + QStringLiteral("”");
        if (list.size() > limit)
            text += QStringLiteral(" 等 %1 个").arg(list.size());
        return text;
    };
    QStringList lines;
    lines << QStringLiteral("导入了 %1 篇文章（文件夹中有 %2 个 TXT 文档）。").arg(stored).arg(listed);
    if (!empty.isEmpty())
        lines << QStringLiteral("跳过 %1 个空文件：").arg(empty.size()) + names(empty);
    if (!notRegular.isEmpty())
        lines << QStringLiteral("跳过 %1 个符号链接或不是普通文件的项（导入不跟随链接）：").arg(notRegular.size())
                + names(notRegular);
    if (!tooLarge.isEmpty())
        lines << QStringLiteral("跳过 %1 个超过大小上限%2的文件（可在设置 importMaxMB 中调整）：")
                     .arg(tooLarge.size())
                     .arg(maxBytes >= 0 ? QStringLiteral(" %1 MB ").arg(double(maxBytes) / (1024 * 1024)) : QString())
                + names(tooLarge);
    if (!failed.isEmpty()) {
        lines << QStringLiteral("%1 个文件未能导入：").arg(failed.size());
        for (qsizetype i = 0; i < failed.size() && i < limit; ++i)
            lines << QStringLiteral("  “%1”：%2").arg(failed.at(i).first, failed.at(i).second);
        if (failed.size() > limit)
            lines << QStringLiteral("  ……另有 %1 个").arg(failed.size() - limit);
    }
    return lines.join(u'\n');
}
