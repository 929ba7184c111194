#pragma once

#include "storage/ListQuery.h"

// The layouts of the lists whose cells are more than the table's own columns: what such a
// cell is read by is a statement of its own, and statements live here.
namespace ListLayouts {

// The published URLs: urlid, title, url, webtype, retime, the account's name as it is now
// (empty once the account is deleted, "#<userid>" when only its id is left) and jobid.
const ListLayout &urls();

} // namespace ListLayouts
