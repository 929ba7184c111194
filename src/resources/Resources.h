#pragma once

#include <QIcon>
#include <QPixmap>

namespace Properties {

// The two shared button images, 24 by 24 with transparency, from the executable's
// resources: `ok` (confirm) and `no` (cancel).
class Resources final
{
public:
    static const QPixmap &ok();
    static const QPixmap &no();
    static QIcon okIcon() { return QIcon(ok()); }
    static QIcon noIcon() { return QIcon(no()); }
    // The program's own icon, in the sizes the window frame and task bar ask for.
    static QIcon appIcon();
};

} // namespace Properties
