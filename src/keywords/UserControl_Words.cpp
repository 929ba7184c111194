#include "keywords/UserControl_Words.h"

#include "sdk/Log/ReLog.h"

UserControl_Words::UserControl_Words(QWidget *parent)
    : QWidget(parent)
{
}

void UserControl_Words::GetRun()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载关键词列表"), QStringLiteral("关键词"));
    Harbek::Log::ReLog::Put(QStringLiteral("关键词列表加载完成"), QStringLiteral("关键词"));
}
