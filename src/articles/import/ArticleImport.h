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
    using std::runtime_error::runtime_error;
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

    // The extension of a text document, compared and removed with its letter case.
    static const QString &Extension();
    static constexpr int BatchSize = 1000;

    // The title of a document: its file name with every occurrence of the extension removed.
    static QString TitleOf(const QString &fileName);
    // Whether a file name is a text document's: its extension is exactly Extension().
    static bool IsDocument(const QString &fileName);
    // The text of a document. A byte-order mark (UTF-8, UTF-16, UTF-32) names the encoding
    // and is not part of the text; without one, valid UTF-8 is read as UTF-8 and anything
    // else as GB18030 (the code page in which Chinese text files are written on Windows).
    // Throws TextImportError for bytes that are valid in neither.
    static QString Decode(const QByteArray &bytes);
    // Reads and decodes one file; throws TextImportError with the reason.
    static QString ReadDocument(const QString &path);
    // The text documents lying directly in `folder` (never in its subfolders), as full paths
    // in the order the file system lists them. Throws TextImportError when the folder
    // cannot be listed.
    static QStringList ListDocuments(const QString &folder);

    // Files lying directly in `folder` whose extension is the text-document extension in
    // another letter case (UPPER.TXT): passed over by the import, named in its summary.
    static QStringList PassedOver(const QString &folder);

    // Why a document was not stored: it could not be read or the statement failed (Error),
    // the insert ran and yielded no identifier (NotStored), or it holds no text, only white
    // space at most (Empty: skipped, nothing to publish).
    enum class Failure { Error, NotStored, Empty };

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
    // markup, else that text made into paragraphs (Harbek::WebSubmit::PlainTextHtml).
    static int Store(
        const QStringList &paths, const QString &groupid, const Observer &observer, const QString &tags = QString());
};

// What one text import did, for the page's summary and the command line's report.
struct ArticleImportSummary
{
    int listed = 0; // text documents found in the folder
    int stored = 0;
    QStringList empty; // file names
    QStringList passedOver; // file names
    QList<QPair<QString, QString>> failed; // file name, reason

    // Records a failure reported by ArticleImport::Store.
    void add(const QString &path, ArticleImport::Failure kind, const QString &reason);
    // The summary in a few lines, naming up to `limit` files of each kind.
    QString describe(int limit = 20) const;
};
