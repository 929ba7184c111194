#pragma once

#include "support/doubles/XmlRpcDouble.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

namespace Doubles {

// The LiveJournal protocol's XML-RPC interface (/interface/xmlrpc) as LiveJournal and
// Dreamwidth serve it: LJ.XMLRPC.getchallenge, sessiongenerate and postevent, with the
// three authentication methods checked as the protocol defines them:
//   clear      the password (LiveJournal also takes hpassword = md5 hex of it; Dreamwidth
//              also takes the API key, and no hpassword);
//   challenge  a challenge this double handed out, unused and unexpired, answered with
//              md5_hex(challenge + md5_hex(secret)); the secret is the password on
//              LiveJournal and the API key on Dreamwidth (its passwords are bcrypt);
//              an expired one gives 101 on LiveJournal and 105 on Dreamwidth;
//   cookie     X-LJ-Auth: cookie and Cookie: ljsession=<a live session of that user>.
// postevent checks ver, event, lineendings, the date fields, security, usejournal and the
// props, and answers a repeat of the poster's previous entry with that entry, as the
// servers' duplicate protection does. In the poster's own journal an entry dated before the
// journal's newest one is refused (153) unless it is backdated (opt_backdated), which
// leaves the newest date as it was. getevents lists a journal's entries (selecttype lastn:
// `howmany`, 20 unless given, at most 50, newest first by the entry's date in the poster's
// own journal and by posting order in a community, before `beforedate` when given; one:
// `itemid`, -1 for the newest); as the servers do, a subject or event that is not plain
// ASCII comes back as base64, a subject only when there is one, props unless noprops.
// Faults carry the protocol's codes and texts.
class LjDouble final : public XmlRpcDouble
{
public:
    enum class Flavor { LiveJournal, Dreamwidth };

    struct Entry
    {
        QString poster;
        QString journal;
        QString subject;
        QString event;
        QString security;
        QStringList tags;
        bool preformatted = false;
        bool backdated = false;
        QString authMethod;
        qint64 itemId = 0;
        qint64 anum = 0;
        QString url;
        QDateTime eventTime; // the date fields as sent (the journal's local time)
        qint64 logOrder = 0; // the order entries reached the server in
    };

    explicit LjDouble(Flavor flavor);
    ~LjDouble() override;

    QString endpoint() const { return baseUrl() + QStringLiteral("/interface/xmlrpc"); }

    void addUser(const QString &user, const QString &password, const QString &apiKey = QString());
    void addCommunity(const QString &community, const QStringList &posters, bool moderated = false);
    // The account is suspended: LJ.XMLRPC.login answers 305.
    void suspend(const QString &user);
    // The next `count` challenges handed out have run out by the time they are used.
    void expireNextChallenges(int count = 1);
    // Every session handed out so far stops being accepted.
    void expireSessions();
    // Sessions are handed out but never accepted (cookie authentication is broken).
    void setRefuseSessions(bool refuse);
    // postevent answers with itemid and anum only.
    void setOmitUrl(bool omit);
    // The journal's newest entry is dated `localTime` (the journal's own time), as when it
    // was posted just now in a time zone ahead of the test's.
    void setNewestEntryTime(const QString &journal, const QDateTime &localTime);

    // An entry made earlier (by another client), dated `eventTime` in the journal's time.
    void addEntry(const QString &journal, const QString &subject, const QString &event, const QDateTime &eventTime);

    QList<Entry> entries() const;
    int challengesHandedOut() const;
    int sessionsHandedOut() const;

    static QString errorText(int code, const QString &detail = QString());

protected:
    bool serves(const QString &path) const override;
    WireValue answer(const QString &path, const WireCall &call, const httplib::Request &request) override;

private:
    struct Account
    {
        QString user;
        QString password;
        QString apiKey;
        bool suspended = false;
    };
    struct Community
    {
        QStringList posters;
        bool moderated = false;
    };
    struct Challenge
    {
        bool expired = false;
        bool used = false;
    };
    struct Session
    {
        QString user;
        bool expired = false;
    };

    Flavor m_flavor;
    QMap<QString, Account> m_accounts; // canonical name -> account
    QMap<QString, Community> m_communities;
    QMap<QString, Challenge> m_challenges;
    QMap<QString, Session> m_sessions;
    int m_expireNext = 0;
    bool m_refuseSessions = false;
    bool m_omitUrl = false;
    QMap<QString, QDateTime> m_newest; // journal -> date of its newest entry, not backdated
    QList<Entry> m_entries;
    int m_nextItem = 1234;

    const Account &authenticate(const WireValue &request, const httplib::Request &http, QString *method);
    WireValue postEvent(const WireValue &request, const httplib::Request &http);
    WireValue getEvents(const WireValue &request, const httplib::Request &http);
    Entry &store(Entry entry);
};

} // namespace Doubles
