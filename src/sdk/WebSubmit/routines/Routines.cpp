#include "sdk/WebSubmit/routines/Routines.h"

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

const QString Routines::ClassPrefix = QStringLiteral("WebSubmit_");
const QString Routines::PostMethod = QStringLiteral("Post");

namespace {

template<typename R> Routine entry(const char *name)
{
    return { R::Key, QString::fromUtf8(name), &R::Post };
}

} // namespace

const QList<Routine> &Routines::table()
{
    static const QList<Routine> routines {
        entry<WebSubmit_wordpress_com>("WordPress.com"),
        entry<WebSubmit_livejournal>("LiveJournal"),
        entry<WebSubmit_dreamwidth>("Dreamwidth"),
        entry<WebSubmit_blogger>("Blogger"),
        entry<WebSubmit_tumblr>("Tumblr"),
        entry<WebSubmit_writeas>("Write.as"),
        entry<WebSubmit_telegraph>("Telegraph"),
        entry<WebSubmit_devto>("DEV Community"),
        entry<WebSubmit_hatena>("Hatena Blog"),
        entry<WebSubmit_livedoor>("Livedoor Blog"),
        entry<WebSubmit_ghost>("Ghost"),
        entry<WebSubmit_microblog>("Micro.blog"),
        entry<WebSubmit_mataroa>("Mataroa"),
        entry<WebSubmit_cnblogs>("博客园"),
        entry<WebSubmit_qiita>("Qiita"),
    };
    return routines;
}

void RegisterRoutines()
{
    for (const Routine &routine : Routines::table())
        Helper::ClassHelper::Register(Routines::className(routine.key), Routines::PostMethod, routine.post);
}

} // namespace Harbek::WebSubmit
