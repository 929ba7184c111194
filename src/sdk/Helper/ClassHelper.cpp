#include "sdk/Helper/ClassHelper.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace Harbek::Helper {

namespace {

struct Registry
{
    std::shared_mutex mutex;
    QHash<QString, ClassHelper::Method> methods;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

QString fullName(const QString &className, const QString &methodName)
{
    return className + QLatin1Char('.') + methodName;
}

} // namespace

bool ClassHelper::RunMethod(const QString &className, const QString &methodName, QVariantList &args)
{
    Method method;
    {
        std::shared_lock lock(registry().mutex);
        method = registry().methods.value(fullName(className, methodName));
    }
    if (!method)
        throw RoutineNotFound(QStringLiteral("找不到发布方法 %1（没有为该网站类型注册发布程序）")
                                  .arg(fullName(className, methodName))
                                  .toStdString());
    return method(args);
}

void ClassHelper::Register(const QString &className, const QString &methodName, Method method)
{
    std::unique_lock lock(registry().mutex);
    registry().methods.insert(fullName(className, methodName), std::move(method));
}

void ClassHelper::Unregister(const QString &className, const QString &methodName)
{
    std::unique_lock lock(registry().mutex);
    registry().methods.remove(fullName(className, methodName));
}

bool ClassHelper::Has(const QString &className, const QString &methodName)
{
    std::shared_lock lock(registry().mutex);
    return registry().methods.contains(fullName(className, methodName));
}

} // namespace Harbek::Helper
