#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// One stored article of a text import.
struct ImportedArticle
{
    int aid = 0;
    QString title;
    QString body;
};

// A text document that cannot be listed, read or decoded; the message says why.
class TextImportError final : public std::runtime_error
{
public:
    // Refused: a name that is not a regular file of its own (a symbolic link is never
    // followed), or a file above the size limit. Both are skipped and named, not read.
    enum class Kind { Unreadable, NotRegularFile, TooLarge };
    explicit TextImportError(const std::string &what, Kind kind = Kind::Unreadable)
        : std::runtime_error(what)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The import of a folder of text documents into one article group: one article per
// document, the file name as the title, the whole text as the body. No user interface: the
// articles page and the command line both report through an Observer.
//
// Every document is its own insert statement. Documents are stored in transactions of up to
// BatchSize; a batch in which anything goes wrong is rolled back whole and done again one
// document at a time, each committed on its own, so that the failing document can be
// reported while no transaction is open and every other document is still stored.
class ArticleImport final
{
public:
    ArticleImport() = delete;

    // The extension of a text document, in any letter case (.txt, .TXT, .Txt).
    static const QString &Extension();
    static constexpr int BatchSize = 1000;

    // The title of a document: its file name with every occurrence of its extension, spelt
    // as it ends the name (".TXT" in "A.TXT"), removed; a name that does not end with the
    // extension loses every ".txt".
    static QString TitleOf(const QString &fileName);
    // Whether a file name is a text document's: it ends with Extension() in any letter case.
    static bool IsDocument(const QString &fileName);
    // The text of a document. A byte-order mark (UTF-8, UTF-16, UTF-32) names the encoding
    // and is not part of the text; without one, valid UTF-8 is read as UTF-8 and anything
    // else as GB18030 (the code page in which Chinese text files are written on Windows).
    // Throws TextImportError for bytes that are valid in neither.
    static QString Decode(const QByteArray &bytes);
    // Reads and decodes one file; throws TextImportError with the reason. Only a regular
    // file is read, never through a symbolic link (Kind::NotRegularFile), and only up to the
    // size it had when it was opened, so a file that keeps growing cannot keep the import
    // reading. A file above `maxBytes` (when not negative) is not read (Kind::TooLarge).
    static QString ReadDocument(const QString &path, qint64 maxBytes = -1);
    // The text documents lying directly in `folder` (never in its subfolders), as full paths
    // in the order the file system lists them. Throws TextImportError when the folder
    // cannot be listed. A symbolic link, a pipe or a device with a document's name is listed
    // too (a link is not followed to see what it leads to), so that the import names it as
    // skipped; a folder is not.
    static QStringList ListDocuments(const QString &folder);

    // Why a document was not stored: it could not be read or the statement failed (Error),
    // the insert ran and yielded no identifier (NotStored), or it holds no text, only white
    // space at most (Empty: skipped, nothing to publish). Skipped unread: a name that is not
    // a regular file of its own, a symbolic link above all (NotRegularFile), or a file above
    // the size limit (TooLarge).
    enum class Failure { Error, NotStored, Empty, NotRegularFile, TooLarge };

    struct Observer
    {
        // Every stored document, in order, once it is committed.
        std::function<void(const ImportedArticle &)> stored;
        // Every document that was not stored, with the reason, once no transaction is open.
        std::function<void(const QString &path, Failure kind, const QString &reason)> failed;
        // The number of documents handled so far.
        std::function<void(int done)> progress;
        // Asked between documents; true ends the import there.
        std::function<bool()> cancelled;
    };

    // Imports `paths` in order into the group `groupid`, each article with `tags` (empty: no
    // tags); returns the number stored. A body is the document's text when it holds HTML
    // markup, else that text made into paragraphs (Harbek::WebSubmit::PlainTextHtml). A
    // document larger than `maxBytes` (not negative) is skipped unread; the pages and the
    // command line pass the setting importMaxMB.
    static int Store(const QStringList &paths, const QString &groupid, const Observer &observer, qint64 maxBytes,
        const QString &tags = QString());
};

// What one text import did, for the page's summary and the command line's report.
struct ArticleImportSummary
{
    int listed = 0; // text documents found in the folder
    int stored = 0;
    QStringList empty; // file names: skipped, nothing to publish
    QStringList notRegular; // file names: symbolic links and other names that are no regular file
    QStringList tooLarge; // file names
    QList<QPair<QString, QString>> failed; // file name, reason

    // Records a failure reported by ArticleImport::Store.
    void add(const QString &path, ArticleImport::Failure kind, const QString &reason);
    // The summary in a few lines, naming up to `limit` files of each kind. `maxBytes` is the
    // size limit the import ran with, named with the files above it.
    QString describe(int limit = 20, qint64 maxBytes = -1) const;
    // Whether anything was left out that the operator has to look at: a failure, a file
    // above the size limit, a name that is no regular file.
    bool needsAttention() const { return !failed.isEmpty() || !tooLarge.isEmpty() || !notRegular.isEmpty(); }
};
