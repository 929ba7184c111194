#include "sdk/WebSubmit/routines/Routines.h"

#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/routines/WebSubmit_blogger.h"
#include "sdk/WebSubmit/routines/WebSubmit_cnblogs.h"
#include "sdk/WebSubmit/routines/WebSubmit_devto.h"
#include "sdk/WebSubmit/routines/WebSubmit_dreamwidth.h"
#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"
#include "sdk/WebSubmit/routines/WebSubmit_hatena.h"
#include "sdk/WebSubmit/routines/WebSubmit_livedoor.h"
#include "sdk/WebSubmit/routines/WebSubmit_livejournal.h"
#include "sdk/WebSubmit/routines/WebSubmit_mataroa.h"
#include "sdk/WebSubmit/routines/WebSubmit_microblog.h"
#include "sdk/WebSubmit/routines/WebSubmit_qiita.h"
#include "sdk/WebSubmit/routines/WebSubmit_telegraph.h"
#include "sdk/WebSubmit/routines/WebSubmit_tumblr.h"
#include "sdk/WebSubmit/routines/WebSubmit_wordpress_com.h"
#include "sdk/WebSubmit/routines/WebSubmit_writeas.h"

namespace Harbek::WebSubmit {

namespace {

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
    add<WebSubmit_blogger>();
    add<WebSubmit_tumblr>();
    add<WebSubmit_writeas>();
    add<WebSubmit_telegraph>();
    add<WebSubmit_devto>();
    add<WebSubmit_hatena>();
    add<WebSubmit_livedoor>();
    add<WebSubmit_ghost>();
    add<WebSubmit_microblog>();
    add<WebSubmit_mataroa>();
    add<WebSubmit_qiita>();
}

} // namespace Harbek::WebSubmit
