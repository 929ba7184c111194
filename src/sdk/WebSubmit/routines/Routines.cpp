/*
 * Builds the program's list of posting services and answers lookups in it by site-type key. Small
 * templates turn a routine class, or a protocol family plus that class's data, into a table row
 * holding the service object, its login hints and its refusal rule. The rows are made together on
 * the first call to table() and stay unchanged afterwards, so lookups need no lock and can hand
 * out pointers into the list. ServiceRegistry falls back to this list when no override is set for
 * a key.
 */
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

// className() puts this in front of a key as it stands, so "qiita" gives "WebSubmit_qiita".
const QString Routines::ClassPrefix = QStringLiteral("WebSubmit_");
const QString Routines::PostMethod = QStringLiteral("Post");
const QString Routines::FindMethod = QStringLiteral("Find");
const QString Routines::CheckMethod = QStringLiteral("Check");

namespace {

// A service of its own protocol: the class is the service.
template<typename R> Routine entry(const char *name, const char *loginHint, const char *passwordHint)
{
    // The values follow the field order of Routine; articleRefusal is left out and so stays null
    // until withRefusal sets it.
    return { R::Key, QString::fromUtf8(name), std::make_shared<const R>(), QString::fromUtf8(loginHint),
        QString::fromUtf8(passwordHint), &R::Refusal };
}

// A service of a protocol family: the family's class, built from the service's data entry.
template<typename Family, typename R>
Routine familyEntry(const char *name, const char *loginHint, const char *passwordHint)
{
    // LjService keeps the protocol by reference, so what R::Protocol() returns must outlive the
    // service. The refusal rule goes in twice: the service reads its own faults by it, and the row
    // offers the same rule to others.
    return { R::Key, QString::fromUtf8(name), std::make_shared<const Family>(R::Protocol(), &R::Refusal),
        QString::fromUtf8(loginHint), QString::fromUtf8(passwordHint), &R::Refusal };
}

// A routine whose service refuses some articles for a rule known before sending.
template<typename R> Routine withRefusal(Routine routine)
{
    // R is named apart from the row passed in, and the compiler does not check that the two match.
    routine.articleRefusal = &R::ArticleRefusal;
    return routine;
}

} // namespace

const QList<Routine> &Routines::table()
{
    static const QList<Routine> routines {

        entry<WebSubmit_wordpress_com>("WordPress.com", "用户名或邮箱；账号有多个站点时写 用户名|站点地址",
            "账号密码，或在 WordPress.com 安全设置中生成的应用密码"),

        familyEntry<LjService, WebSubmit_livejournal>("LiveJournal", "用户名；发到社区时写 用户名/社区名", "账号密码"),

        familyEntry<LjService, WebSubmit_dreamwidth>(
            "Dreamwidth", "用户名；发到社区时写 用户名/社区名", "账号密码或 API 密钥"),
        entry<WebSubmit_blogger>("Blogger", "博客 ID 或博客地址（如 example.blogspot.com）",
            "刷新令牌：在“相关操作 → 站点设置”中授权后自动填入"),
        entry<WebSubmit_tumblr>("Tumblr", "博客名或博客地址（如 name.tumblr.com）",
            "令牌:令牌密钥：在“相关操作 → 站点设置”中授权后自动填入"),
        entry<WebSubmit_writeas>("Write.as", "用户名；发到其他博客写 用户名/博客名，不属于博客写 用户名/-", "账号密码"),
        withRefusal<WebSubmit_telegraph>(entry<WebSubmit_telegraph>(
            "Telegraph", "作者名（显示在标题下）", "账号的 access token（由 createAccount 得到）")),

        entry<WebSubmit_devto>("DEV Community", "DEV 用户名（仅作标识）", "API 密钥（Settings → Extensions）"),
        familyEntry<AtomPubService, WebSubmit_hatena>("Hatena Blog",
            "Hatena ID/博客域名（如 user/example.hatenablog.com）", "AtomPub API 密钥（詳細設定 → AtomPub）"),

        familyEntry<AtomPubService, WebSubmit_livedoor>(
            "Livedoor Blog", "livedoor ID/博客名（如 user/example）", "AtomPub API 密钥"),
        entry<WebSubmit_ghost>(
            "Ghost", "后台域名（如 example.ghost.io）", "Admin API 密钥 id:secret（在后台的自定义集成中创建）"),

        entry<WebSubmit_microblog>("Micro.blog", "用户名，或有多个博客时的博客地址", "应用令牌（App token）"),
        entry<WebSubmit_mataroa>("Mataroa", "用户名（仅作标识）", "API 密钥"),
        entry<WebSubmit_cnblogs>("博客园", "blogApp（博客地址中的名字），登录名不同时写 登录名/blogApp",
            "MetaWeblog 访问令牌（博客设置中获取）"),
        withRefusal<WebSubmit_qiita>(entry<WebSubmit_qiita>(
            "Qiita", "Qiita 用户 ID（仅作标识）", "个人访问令牌（需 read_qiita 和 write_qiita 权限）")),
    };
    return routines;
}

const Routine *Routines::find(const QString &key)
{
    // The loop variable has to be a reference, since its address is returned; a copy would be gone
    // by then. Keys match exactly, case included, and the first match wins.
    for (const Routine &routine : table())
        if (routine.key == key)
            return &routine;
    return nullptr;
}

QString Routines::knownRefusal(const QString &key, const WebDataParam &data)
{
    const Routine *routine = find(key);
    // Both pointers are tested before the call. The rule comes from the table row, so a
    // ServiceRegistry override of the key does not change it.
    return routine && routine->articleRefusal ? routine->articleRefusal(data) : QString();
}

} // namespace Harbek::WebSubmit
