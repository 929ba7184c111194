#include "resources/Resources.h"

#include <QtGlobal>

// The images live in a static library, so its resources are registered by hand once.
static void registerResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace Properties {

const QPixmap &Resources::ok()
{
    registerResources();
    static const QPixmap image(QStringLiteral(":/images/ok.png"));
    return image;
}

const QPixmap &Resources::no()
{
    registerResources();
    static const QPixmap image(QStringLiteral(":/images/no.png"));
    return image;
}

QIcon Resources::appIcon()
{
    registerResources();
    QIcon icon;
    for (int size : { 16, 32, 64, 256 })
        icon.addFile(QStringLiteral(":/images/postloom-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace Properties
