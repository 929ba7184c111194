#pragma once

#include "articles/import/ArticleImport.h"

#include <QString>
#include <QStringList>

#include <functional>

class QProgressDialog;
class QWidget;

// The articles page's run of ArticleImport: a progress dialog for long imports that can be
// cancelled between documents, and one message box per document that is not stored.
class TextImport final
{
public:
    // Above this many documents the import shows a progress dialog that can be cancelled
    // between documents.
    static constexpr int ProgressThreshold = 200;

    // `parent` owns the message boxes and the progress dialog.
    TextImport(QString groupid, QWidget *parent);
    ~TextImport();

    // Imports `paths` in order; `stored` is called for every stored document, in order, once
    // it is committed. Returns the number of documents stored. Failures are reported one
    // message box per document, and the walk goes on.
    int run(const QStringList &paths, const std::function<void(const ImportedArticle &)> &stored);

private:
    void advance(int done);
    bool cancelled() const;

    QString m_groupid;
    QWidget *m_parent;
    QProgressDialog *m_progress = nullptr;
    int m_total = 0;
    int m_step = 1;
};
