#include "accounts/UserControl_Users.h"

#include "sdk/Log/ReLog.h"

UserControl_Users::UserControl_Users(QWidget *parent)
    : QWidget(parent)
{
}

void UserControl_Users::GetRun()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载账号列表"), QStringLiteral("账号"));
    Harbek::Log::ReLog::Put(QStringLiteral("账号列表加载完成"), QStringLiteral("账号"));
}
