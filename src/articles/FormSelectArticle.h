#pragma once

#include "sdk/WebSubmit/WebDataParam.h"

#include <QDialog>
#include <QList>

class QAction;
class QToolBar;
class UserControl_Article;

// The article picker of a send: an articles page of its own under two commands, start with
// the selected articles (Yes, records in MyDatas) or cancel (No). The close box leaves Cancel.
class FormSelectArticle final : public QDialog
{
    Q_OBJECT
public:
    explicit FormSelectArticle(QWidget *parent = nullptr);

    // The chosen articles, top to bottom; read it only after Yes.
    QList<Harbek::WebSubmit::WebDataParam> MyDatas;

    QToolBar *menuStrip1 = nullptr;
    QAction *请选择待发布的文章后点击此处开始发送ToolStripMenuItem = nullptr;
    QAction *取消不发布了ToolStripMenuItem = nullptr;
    UserControl_Article *userControl_Article1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private: // handlers (plain members: moc cannot read non-ASCII names)
    void FormSelectArticle_Shown();
    void 请选择待发布的文章后点击此处开始发送ToolStripMenuItem_Click();
    void 取消不发布了ToolStripMenuItem_Click();

private:
    void InitializeComponent();

    bool m_shownOnce = false;
};
