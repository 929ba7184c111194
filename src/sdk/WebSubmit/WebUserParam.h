#pragma once

#include <QMetaType>
#include <QString>

namespace Harbek::WebSubmit {

// One account as handed to a posting routine. UserPass is the plain password (or the
// credential the site type takes in its place, such as an API token). Proxy, like UserPass,
// is held in plain form only for the length of one post or check.
struct WebUserParam
{
    QString UserId;
    QString UserName;
    QString UserPass;
    QString WebType; // site-type key
    // The account's own proxy as a whole URL, password included (AccountProxy); empty: the
    // site type's proxy, or none. Every request made for the account goes through it.
    QString Proxy = QString();
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::WebUserParam)
