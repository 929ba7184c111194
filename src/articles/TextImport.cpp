#include "articles/TextImport.h"

#include "state/GlobalConfig.h"

#include <QProgressBar>
#include <QProgressDialog>

#include <algorithm>

TextImport::TextImport(QString groupid, QWidget *parent, QString tags)
    : m_groupid(std::move(groupid))
    , m_tags(std::move(tags))
    , m_parent(parent)
{ }

TextImport::~TextImport()
{
    // Ends the dialog together with this object instead of leaving it to the parent widget; null
    // after a short import, which delete accepts.
    delete m_progress;
}

int TextImport::run(const QStringList &paths, const std::function<void(const ImportedArticle &)> &stored)
{
    m_total = int(paths.size());
    if (m_total > ProgressThreshold) {
        m_progress = new QProgressDialog(
            QStringLiteral("正在导入文档，可在两篇之间取消……"), QStringLiteral("取消"), 0, m_total, m_parent);
        m_progress->setWindowTitle(QStringLiteral("导入TXT文档"));
        auto *bar = new QProgressBar(m_progress);
        bar->setFormat(QStringLiteral("%v / %m"));
        m_progress->setBar(bar);
        m_progress->setRange(0, m_total); // a new bar comes with its own range
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        // Redrawing for every one of thousands of small files would cost more than the files.
        m_step = std::max(1, m_total / 200);
        m_progress->show();
        m_progress->setValue(0);
    }

    ArticleImport::Observer observer;
    observer.stored = stored;
    observer.failed = [this](const QString &path, ArticleImport::Failure kind, const QString &reason) {
        m_summary.add(path, kind, reason);
    };
    observer.progress = [this](int done) { advance(done); };
    observer.cancelled = [this] { return cancelled(); };
    const int storedCount
        = ArticleImport::Store(paths, m_groupid, observer, GlobalConfig::config.importMaxBytes(), m_tags);
    m_summary.stored = storedCount;
    if (m_progress)
        m_progress->hide();
    return storedCount;
}

void TextImport::advance(int done)
{
    // With 1,001 documents m_step is 5, so the bar moves at 5, 10 and on to 1,000; the second test
    // adds the final 1,001.
    if (m_progress && (done % m_step == 0 || done == m_total))
        m_progress->setValue(done); // a modal progress dialog lets the operator press cancel here
}

bool TextImport::cancelled() const
{
    // Short imports have no dialog and therefore cannot be cancelled.
    return m_progress && m_progress->wasCanceled();
}
