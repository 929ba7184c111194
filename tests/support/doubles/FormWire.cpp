/*
 * Converts between raw HTTP text and ordered name/value pairs for form-encoded queries and bodies,
 * and writes the common kinds of reply. Parsing keeps order and duplicates; the lookup helpers
 * then settle duplicates in favour of the first. Writing percent-encodes names and values, so what
 * `replyForm` sends can be read back by `parseForm`.
 */
#include "support/doubles/FormWire.h"

#include <QJsonDocument>

namespace Doubles {

namespace {

QString decode(QByteArray part)
{
    // Plus signs must go before percent-decoding, or an encoded plus would become a space too:
    // "a+b%2Bc" gives "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

QByteArray encode(const QString &text)
{
    // A space becomes %20 here, not a plus; `decode` accepts both.
    return text.toUtf8().toPercentEncoding();
}

} // namespace

FormPairs parseForm(const QByteArray &text)
{
    FormPairs pairs;
    for (const QByteArray &item : text.split('&')) {
        if (item.isEmpty())
            continue;
        // Splits at the first equals sign: "a=b=c" gives "a" and "b=c". An item without one gets
        // an empty value.
        const qsizetype eq = item.indexOf('=');
        pairs.append(eq < 0 ? std::pair { decode(item), QString() }
                            : std::pair { decode(item.left(eq)), decode(item.mid(eq + 1)) });
    }
    return pairs;
}

QString formValue(const FormPairs &pairs, const QString &name, bool *present)
{
    // `present` tells an absent name from one sent with an empty value, since both return an empty
    // string.
    for (const auto &[key, value] : pairs) {
        if (key == name) {
            if (present)
                *present = true;
            return value;
        }
    }
    if (present)
        *present = false;
    return QString();
}

QMap<QString, QString> formMap(const FormPairs &pairs)
{
    QMap<QString, QString> map;
    for (const auto &[key, value] : pairs) {
        // `insert` would overwrite, so this check is what lets the first duplicate win, as in
        // `formValue`.
        if (!map.contains(key))
            map.insert(key, value);
    }
    return map;
}

QByteArray targetPath(const std::string &target)
{
    const QByteArray t = QByteArray::fromStdString(target);
    const qsizetype mark = t.indexOf('?');
    return mark < 0 ? t : t.left(mark);
}

QByteArray targetQuery(const std::string &target)
{
    const QByteArray t = QByteArray::fromStdString(target);
    const qsizetype mark = t.indexOf('?');
    return mark < 0 ? QByteArray() : t.mid(mark + 1);
}

void replyJson(httplib::Response &response, int status, const QJsonObject &body)
{
    response.status = status;
    response.set_content(
        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=UTF-8");
}

void replyForm(httplib::Response &response, const FormPairs &pairs)
{
    QByteArray body;
    // The body is empty only before the first pair, as each pair adds at least an equals sign.
    for (const auto &[key, value] : pairs)
        body += (body.isEmpty() ? "" : "&") + encode(key) + '=' + encode(value);
    response.status = 200;
    response.set_content(body.toStdString(), "application/x-www-form-urlencoded");
}

void replyText(httplib::Response &response, int status, const QString &text)
{
    response.status = status;
    response.set_content(text.toStdString(), "text/plain; charset=utf-8");
}

void redirectWith(httplib::Response &response, const QString &location, const FormPairs &params)
{
    QByteArray url = location.toUtf8();
    // Checked anew for each pair: a location without a query gets "?" first and "&" after, while
    // one that has a query gets "&" throughout.
    for (const auto &[key, value] : params)
        url += (url.contains('?') ? "&" : "?") + encode(key) + '=' + encode(value);
    response.status = 302;
    response.set_header("Location", url.toStdString());
}

} // namespace Doubles
