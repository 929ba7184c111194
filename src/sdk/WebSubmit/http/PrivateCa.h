#pragma once

#include <QByteArray>
#include <QString>

namespace Harbek::WebSubmit {

class SiteConfig;

// A site type's private certificate authority: `ca_file=PATH` in its section of `sites.ini`
// names a PEM file whose certificates are trusted for that site type's requests in addition
// to the system's trust store (a self-hosted instance whose certificate an in-house CA
// signed). Verification stays on; the file never replaces the system store and never
// reaches another site type's requests.
struct PrivateCa final
{
    // The file `ca_file` of `siteKey` names, a relative path taken from the data folder
    // (where sites.ini is); empty when the site type names none.
    static QString filePath(const SiteConfig &config, const QString &siteKey);

    // What `siteKey`'s requests trust, as one PEM text for libcurl: empty when the site type
    // names no ca_file (the system store alone, as libcurl finds it); else the certificates of
    // `systemBundle` (the system store's bundle file; skipped when it cannot be read, libcurl
    // still searches the system's certificate folder) followed by those of the ca_file.
    // Raises PostError naming the file when it cannot be read or holds no PEM certificate:
    // the site type's requests then fail rather than go out without the trust they need.
    // The files are read again only when they change. Thread-safe.
    static QByteArray trustFor(const SiteConfig &config, const QString &siteKey, const QString &systemBundle);

    // The PEM certificate blocks of `pem`, each well formed (Base64 of a DER sequence),
    // joined; other text and other kinds of block (keys, CRLs) are left out.
    static QByteArray certificates(const QByteArray &pem);
};

} // namespace Harbek::WebSubmit
