#include "keywords/UserControl_Urls.h"

#include "sdk/Log/ReLog.h"

UserControl_Urls::UserControl_Urls(QWidget *parent)
    : QWidget(parent)
{
}

void UserControl_Urls::GetRun()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载已发布网址列表"), QStringLiteral("网址"));
    Harbek::Log::ReLog::Put(QStringLiteral("已发布网址列表加载完成"), QStringLiteral("网址"));
}
