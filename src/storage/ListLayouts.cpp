#include "storage/ListLayouts.h"

namespace ListLayouts {

const ListLayout &urls()
{
    static const ListLayout layout {
        QStringLiteral("urls"),
        QStringLiteral("urlid"),
        // The account's name as it is now (empty once the account is deleted; its id stays).
        { QStringLiteral("urlid"), QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("webtype"),
            QStringLiteral("retime"),
            QStringLiteral("coalesce((SELECT username FROM users WHERE users.userid = urls.userid),"
                           " CASE WHEN urls.userid IS NULL THEN '' ELSE '#' || urls.userid END)"),
            QStringLiteral("jobid") },
        { QStringLiteral("urlid"), QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("webtype"),
            QStringLiteral("retime"), QStringLiteral("userid"), QStringLiteral("jobid") },
        { QStringLiteral("title"), QStringLiteral("url") },
    };
    return layout;
}

} // namespace ListLayouts
