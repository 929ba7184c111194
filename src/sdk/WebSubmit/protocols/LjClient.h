#pragma once

#include "sdk/WebSubmit/protocols/XmlRpcEndpoint.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Harbek::WebSubmit {

// A challenge of LJ.XMLRPC.getchallenge: usable once, for `life` after it was received.
struct LjChallenge
{
    QString challenge;
    std::chrono::seconds life { 0 };
    std::chrono::steady_clock::time_point received;

    bool expired(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const
    {
        return now - received >= life;
    }
};

// How one call proves who is calling.
struct LjAuth
{
    enum class Method { Clear, Challenge, Cookie };
    Method method = Method::Challenge;
    QString password; // Clear
    LjChallenge challenge; // Challenge: with the password's response
    QString response;
    QString session; // Cookie: the ljsession value

    static LjAuth clear(const QString &password);
    static LjAuth fromChallenge(const LjChallenge &challenge, const QString &password);
    static LjAuth cookie(const QString &session);
};

struct LjEntry
{
    QString subject;
    QString html;
    QStringList tags;
    QString usejournal; // empty: the user's own journal
    QDateTime time; // the entry's local time
    // props.opt_backdated ("date out of order"): the entry stays out of the friends pages'
    // order, and the journal takes a date before its newest entry.
    bool backdated = false;
};

struct LjPostResult
{
    bool queued = false; // no itemid: held for a community's moderators
    qint64 itemId = 0;
    qint64 anum = 0;
    QString url; // empty when the server sent none
    QString message; // the server's word on a held post, masked and on one line
};

// One entry as getevents lists it. The servers send a subject or event that is not plain
// ASCII as base64; both arrive here as text.
struct LjEvent
{
    qint64 itemId = 0;
    qint64 anum = 0;
    QString subject;
    QString event;
    QString url; // empty when the server sent none
    // The entry's own date as the poster gave it (the journal's local time, no zone).
    QDateTime eventTime;
};

// The LiveJournal protocol over XML-RPC (LJ.XMLRPC.* methods, one struct each). Faults
// raise ServiceFault with the protocol's three-digit code.
class LjClient final
{
public:
    LjClient(XmlRpcEndpoint endpoint, QString username);

    LjChallenge getChallenge() const;
    // md5_hex(challenge + md5_hex(password)), lower case.
    static QString challengeResponse(const QString &challenge, const QString &password);

    // LJ.XMLRPC.sessiongenerate: a session cookie value (`long` = the long-lived kind).
    QString sessionGenerate(const LjAuth &auth, bool longLived) const;
    // LJ.XMLRPC.login with ver 1: the shared journals (communities) the account may post to.
    QStringList login(const LjAuth &auth) const;
    // LJ.XMLRPC.postevent with ver 1, unix line endings, public security, the date fields,
    // and props taglist + opt_preformatted (the body is HTML), + opt_backdated when asked.
    LjPostResult postEvent(const LjAuth &auth, const LjEntry &entry) const;

    // LJ.XMLRPC.getevents with selecttype=lastn: the journal's newest `howmany` entries (the
    // servers give at most 50), newest first, without their props.
    QList<LjEvent> lastEvents(const LjAuth &auth, const QString &usejournal, int howmany) const;

    const XmlRpcEndpoint &endpoint() const { return m_endpoint; }

    // The subject as the protocol takes it: one line, at most 255 characters.
    static QString subjectLine(const QString &title);

private:
    XmlRpcEndpoint m_endpoint;
    QString m_username;

    QVariantMap authMembers(const LjAuth &auth) const;
    HttpHeaders authHeaders(const LjAuth &auth) const;
};

} // namespace Harbek::WebSubmit
