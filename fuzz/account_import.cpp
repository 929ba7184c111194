// The account list reader: any bytes, in any encoding. Decoding either yields a text or
// refuses with a reason; the same text under each byte-order mark decodes to itself; the
// records are what a plain line-by-line reading finds, and writing them out again reads
// back the same records.

#include "FuzzSupport.h"
#include "accounts/import/AccountImport.h"
#include "articles/import/ArticleImport.h"
#include "sdk/WebSubmit/http/AccountProxy.h"

#include <QStringEncoder>

namespace {

bool sameRecords(const QList<ImportedAccount> &a, const QList<ImportedAccount> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].userName != b[i].userName || a[i].userPass != b[i].userPass || a[i].proxy != b[i].proxy)
            return false;
    }
    return true;
}

// The records as the file format describes them, read the obvious way.
QList<ImportedAccount> readPlainly(const QString &text)
{
    const QString &separator = AccountImport::FieldSeparator();
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<ImportedAccount> records;
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        const qsizetype first = line.indexOf(separator);
        if (line.isEmpty() || first < 0)
            continue;
        const qsizetype second = line.indexOf(separator, first + separator.size());
        const qsizetype passEnd = second < 0 ? line.size() : second;
        const QString name = line.left(first);
        const QString password = line.mid(first + separator.size(), passEnd - first - separator.size());
        if (name.isEmpty() || password.isEmpty())
            continue; // no account without both
        // A third field that begins like a proxy URL is the account's proxy, and the line is
        // dropped when it is none; any other third field is ignored.
        QString proxy;
        if (second >= 0) {
            const qsizetype from = second + separator.size();
            const qsizetype third = line.indexOf(separator, from);
            proxy = line.mid(from, third < 0 ? -1 : third - from).trimmed();
            if (!Harbek::WebSubmit::AccountProxy::looksLikeProxy(proxy))
                proxy.clear();
            else if (!Harbek::WebSubmit::AccountProxy::isValid(proxy))
                continue;
        }
        records.append({ name, password, 0, proxy });
    }
    return records;
}

void checkRecords(const QString &text)
{
    const QList<ImportedAccount> records = AccountImport::Parse(text);
    const QString &separator = AccountImport::FieldSeparator();
    QString written;
    for (const ImportedAccount &r : records) {
        for (const QString *field : { &r.userName, &r.userPass }) {
            FUZZ_CHECK(!field->isEmpty());
            FUZZ_CHECK(!field->contains(QLatin1Char('\n')) && !field->contains(QLatin1Char('\r')));
            FUZZ_CHECK(!field->contains(separator));
        }
        FUZZ_CHECK(r.proxy.isEmpty() || Harbek::WebSubmit::AccountProxy::isValid(r.proxy));
        written += r.userName + separator + r.userPass + (r.proxy.isEmpty() ? QString() : separator + r.proxy)
            + QLatin1Char('\n');
    }
    const QList<ImportedAccount> plainly = readPlainly(text);
    FUZZ_CHECK_WHY(sameRecords(records, plainly),
        QStringLiteral("%1 records, read plainly %2; %3")
            .arg(records.size())
            .arg(plainly.size())
            .arg(FuzzSupport::excerpt(text)));
    FUZZ_CHECK(sameRecords(AccountImport::Parse(written), records));
}

// The text written under `encoding` with its byte-order mark.
QByteArray withMark(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    QString text;
    try {
        text = ArticleImport::Decode(bytes);
        // A lone surrogate cannot be stored: the database holds UTF-8.
        FUZZ_CHECK_WHY(text.isValidUtf16(), FuzzSupport::excerpt(text));
    } catch (const TextImportError &e) {
        FUZZ_CHECK(*e.what() != '\0');
        text = QString::fromUtf8(bytes); // the parser still gets to see these characters
    }
    checkRecords(text);

    // Lone surrogates have no encoding to travel in, and a text that itself begins with
    // U+FEFF is one whose mark a reader takes away.
    const QChar first = text.isEmpty() ? QChar() : text.front();
    if (!text.isValidUtf16() || first == QChar(0xFEFF))
        return 0;
    // A NUL in every other byte reads as UTF-16 without a mark, which no text file holds.
    if (!text.contains(QChar(0))) {
        FUZZ_CHECK(ArticleImport::Decode(text.toUtf8()) == text);
    }
    for (const auto encoding : { QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE,
             QStringConverter::Utf32LE, QStringConverter::Utf32BE }) {
        // FF FE 00 00 opens UTF-32 LE: a UTF-16 LE text that begins with U+0000 reads as such.
        if (encoding == QStringConverter::Utf16LE && first == QChar(0))
            continue;
        QString decoded;
        try {
            decoded = ArticleImport::Decode(withMark(text, encoding));
        } catch (const TextImportError &e) {
            FUZZ_CHECK_WHY(false, QString::fromUtf8(e.what()));
        }
        FUZZ_CHECK_WHY(decoded == text, QString::fromLatin1(QStringConverter::nameForEncoding(encoding)));
    }
    return 0;
}
