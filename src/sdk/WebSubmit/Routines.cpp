/*
 * Registers the `Post` function of each listed posting routine with ClassHelper, under a class
 * name built from the routine's key.
 */
#include "sdk/WebSubmit/Routines.h"

#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/WebSubmit_cnblogs.h"
#include "sdk/WebSubmit/WebSubmit_dreamwidth.h"
#include "sdk/WebSubmit/WebSubmit_livejournal.h"
#include "sdk/WebSubmit/WebSubmit_wordpress_com.h"

namespace Harbek::WebSubmit {

namespace {

// `Routine` must offer a static `Key` that can be appended to a QString, and a `Post`.
template<typename Routine> void add()
{
    Helper::ClassHelper::Register(QStringLiteral("WebSubmit_") + Routine::Key, QStringLiteral("Post"), &Routine::Post);
}

} // namespace

void RegisterRoutines()
{
    add<WebSubmit_wordpress_com>();
    add<WebSubmit_livejournal>();
    add<WebSubmit_dreamwidth>();
    add<WebSubmit_cnblogs>();
}

} // namespace Harbek::WebSubmit
