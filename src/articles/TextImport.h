#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QProgressDialog;
class QWidget;

// One stored article of a text import, as the page shows it.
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
// document, the file name as the title, the whole text as the body.
//
// Every document is its own insert statement. Documents are stored in transactions of up to
// BatchSize; a batch in which anything goes wrong is rolled back whole and done again one
// document at a time, each committed on its own, so that the failing document can be
// reported while no transaction is open and every other document is still stored.
class TextImport final
{
public:
    // The extension of a text document, compared and removed with its letter case.
    static const QString &Extension();
    static constexpr int BatchSize = 1000;
    // Above this many documents the import shows a progress dialog that can be cancelled
    // between documents.
    static constexpr int ProgressThreshold = 200;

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

    // `parent` owns the message boxes and the progress dialog.
    TextImport(QString groupid, QWidget *parent);
    ~TextImport();

    // Imports `paths` in order; `stored` is called for every stored document, in order, once
    // it is committed. Returns the number of documents stored. Failures are reported one
    // message box per document, and the walk goes on.
    int run(const QStringList &paths, const std::function<void(const ImportedArticle &)> &stored);

private:
    // Reads and inserts one document; `aid` is what the insert yielded. Throws when the file
    // cannot be read or the statement fails.
    ImportedArticle store(const QString &path) const;
    // One document on its own, with its message box when it fails.
    void storeReporting(const QString &path, const std::function<void(const ImportedArticle &)> &stored);
    void advance(int done);
    bool cancelled() const;

    QString m_groupid;
    QWidget *m_parent;
    QProgressDialog *m_progress = nullptr;
    int m_total = 0;
    int m_step = 1;
    int m_stored = 0;
};
