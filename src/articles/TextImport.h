#pragma once

#include "articles/import/ArticleImport.h"

#include <QString>
#include <QStringList>

#include <functional>

class QProgressDialog;
class QWidget;

// The articles page's run of ArticleImport: a progress dialog for long imports that can be
// cancelled between documents; what was not stored is gathered for one summary.
class TextImport final
{
public:
    // Above this many documents the import shows a progress dialog that can be cancelled
    // between documents.
    static constexpr int ProgressThreshold = 200;

    // `parent` owns the progress dialog; every stored article gets `tags` (empty: none).
    TextImport(QString groupid, QWidget *parent, QString tags = QString());
    ~TextImport();

    // Imports `paths` in order; `stored` is called for every stored document, in order, once
    // it is committed. Returns the number of documents stored. A document not stored goes
    // into summary() and the walk goes on.
    int run(const QStringList &paths, const std::function<void(const ImportedArticle &)> &stored);
    // The outcome of run(): stored, empty and failed documents (listed is the caller's to
    // fill).
    ArticleImportSummary &summary() { return m_summary; }

private:
    void advance(int done);
    bool cancelled() const;

    QString m_groupid;
    QString m_tags;
    QWidget *m_parent;
    QProgressDialog *m_progress = nullptr;
    int m_total = 0;
    int m_step = 1;
    ArticleImportSummary m_summary;
};
