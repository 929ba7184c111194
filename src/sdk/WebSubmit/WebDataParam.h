#pragma once

#include <QMetaType>
#include <QString>

namespace Harbek::WebSubmit {

// One article as handed to a posting routine.
struct WebDataParam
{
    QString DataId;
    QString DataTile; // title
    QString DataContent; // HTML body
    QString DataTags;
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::WebDataParam)
