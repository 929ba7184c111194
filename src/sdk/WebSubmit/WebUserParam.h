#pragma once

#include <QMetaType>
#include <QString>

namespace Harbek::WebSubmit {

// One account as handed to a posting routine. UserPass is the plain password (or the
// credential the site type takes in its place, such as an API token).
struct WebUserParam
{
    QString UserId;
    QString UserName;
    QString UserPass;
    QString WebType; // site-type key
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::WebUserParam)
