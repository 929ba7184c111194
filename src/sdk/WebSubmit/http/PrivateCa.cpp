#include "sdk/WebSubmit/http/PrivateCa.h"

#include "sdk/GlobalConfig.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace Harbek::WebSubmit {

namespace {

const QByteArray BeginCertificate = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
const QByteArray EndCertificate = QByteArrayLiteral("-----END CERTIFICATE-----");
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// A file as last read: its certificates, or why it gave none.
struct ReadFile
{
    QDateTime modified;
    qint64 size = -1;
    QByteArray certificates;
    QString error;
};

struct Cache
{
    std::mutex mutex;
    QHash<QString, ReadFile> files;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

ReadFile readCertificates(const QString &path)
{
    ReadFile read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    if (file.size() > MaxFileBytes) {
        read.error = QStringLiteral("文件超过 %1 MiB").arg(MaxFileBytes >> 20);
        return read;
    }
    read.certificates = PrivateCa::certificates(file.readAll());
    if (read.certificates.isEmpty())
        read.error = QStringLiteral("其中没有 PEM 格式的证书（-----BEGIN CERTIFICATE-----）");
    return read;
}

// The file's certificates, read again when its time or size changed since the last read.
ReadFile certificatesOf(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.exists() ? info.size() : -1;
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.files.find(path);
    if (it == c.files.end() || it->modified != modified || it->size != size) {
        ReadFile read = readCertificates(path);
        read.modified = modified;
        read.size = size;
        it = c.files.insert(path, std::move(read));
    }
    return *it;
}

} // namespace

QString PrivateCa::filePath(const SiteConfig &config, const QString &siteKey)
{
    const QString configured = config.value(siteKey, QStringLiteral("ca_file"));
    if (configured.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(GlobalConfig::DataFolder()).absoluteFilePath(configured));
}

QByteArray PrivateCa::trustFor(const SiteConfig &config, const QString &siteKey, const QString &systemBundle)
{
    const QString path = filePath(config, siteKey);
    if (path.isEmpty())
        return QByteArray();
    const ReadFile own = certificatesOf(path);
    if (!own.error.isEmpty())
        throw PostError(QStringLiteral("sites.ini 中 [%1] 的 ca_file 无法使用：%2（%3）；该网站类型的请求没有发出")
                            .arg(siteKey, QDir::toNativeSeparators(path), own.error));
    QByteArray trust;
    if (!systemBundle.isEmpty())
        trust = certificatesOf(systemBundle).certificates;
    return trust + own.certificates;
}

QByteArray PrivateCa::certificates(const QByteArray &pem)
{
    QByteArray out;
    qsizetype from = 0;
    while (true) {
        const qsizetype begin = pem.indexOf(BeginCertificate, from);
        if (begin < 0)
            break;
        const qsizetype bodyStart = begin + BeginCertificate.size();
        const qsizetype end = pem.indexOf(EndCertificate, bodyStart);
        if (end < 0)
            break;
        from = end + EndCertificate.size();
        QByteArray body = pem.mid(bodyStart, end - bodyStart);
        body = body.simplified().replace(' ', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        // A certificate is a DER SEQUENCE; anything else in such a block is damage.
        if (!decoded || decoded.decoded.size() < 16 || decoded.decoded.at(0) != char(0x30))
            continue;
        out += BeginCertificate + '\n';
        const QByteArray base64 = decoded.decoded.toBase64();
        for (qsizetype i = 0; i < base64.size(); i += 64)
            out += base64.mid(i, 64) + '\n';
        out += EndCertificate + '\n';
    }
    return out;
}

} // namespace Harbek::WebSubmit
