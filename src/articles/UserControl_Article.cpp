#include "articles/UserControl_Article.h"

#include "sdk/Log/ReLog.h"

UserControl_Article::UserControl_Article(QWidget *parent)
    : QWidget(parent)
{
}

void UserControl_Article::GetRun()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载文章列表"), QStringLiteral("文章"));
    Harbek::Log::ReLog::Put(QStringLiteral("文章列表加载完成"), QStringLiteral("文章"));
}
