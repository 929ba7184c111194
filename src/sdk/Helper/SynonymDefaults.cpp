#include "sdk/Helper/SynonymDefaults.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

// The table lives in a static library, so its resource is registered by hand.
static void registerSynonymDefaults()
{
    Q_INIT_RESOURCE(SynonymDefaults);
}

namespace Harbek::Helper {

namespace {

const QString ResourcePath = QStringLiteral(":/synonyms/defaults.txt");

bool isHan(QStringView word)
{
    const QList<uint> points = word.toUcs4();
    return points.size() == 1 && QChar::script(points.first()) == QChar::Script_Han;
}

// What is wrong with one word of a group line, or nothing.
QString wordFault(QStringView word)
{
    if (word.isEmpty())
        return QStringLiteral("有空词（两个逗号相连，或行首、行尾是逗号）");
    if (word.contains(u'\uFF0C'))
        return QStringLiteral("有全角逗号，词与词之间要用半角逗号分隔");
    if (word.front().isSpace() || word.back().isSpace())
        return QStringLiteral("“%1”前后有空白").arg(word.trimmed());
    if (isHan(word))
        return QStringLiteral("“%1”只有一个汉字，会替换掉含有它的每个词").arg(word);
    return {};
}

} // namespace

const QString &SynonymDefaults::text()
{
    static const QString table = [] {
        registerSynonymDefaults();
        QFile file(ResourcePath);
        QString error;
        std::optional<QList<QStringList>> groups;
        if (file.open(QIODevice::ReadOnly))
            groups = parse(file.readAll(), &error);
        else
            error = QStringLiteral("内置同义词表读不到：%1").arg(file.errorString());
        // The file is compiled in and checked by the tests: a failure here is a broken build.
        if (!groups)
            qFatal("%s", qPrintable(error));
        QString text;
        for (const QStringList &group : *groups)
            text += group.join(QLatin1Char(',')) + QLatin1Char('\n');
        return text;
    }();
    return table;
}

std::optional<QList<QStringList>> SynonymDefaults::parse(const QByteArray &data, QString *error)
{
    const auto fail = [error](int line, const QString &what) {
        if (error)
            *error = QStringLiteral("内置同义词表第 %1 行：%2").arg(line).arg(what);
        return std::nullopt;
    };
    QList<QStringList> groups;
    QHash<QString, int> listed; // each word, without case, and the line that lists it
    QStringDecoder decoder(QStringDecoder::Utf8); // skips a byte-order mark at the start
    int number = 0;
    for (const QByteArray &bytes : data.split('\n')) {
        ++number;
        const QString line = decoder(bytes);
        if (decoder.hasError())
            return fail(number, QStringLiteral("不是有效的 UTF-8 文本"));
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList words;
        for (QStringView word : QStringView(line).tokenize(u',')) {
            if (const QString fault = wordFault(word); !fault.isEmpty())
                return fail(number, fault);
            const QString folded = word.toString().toCaseFolded();
            if (const auto earlier = listed.constFind(folded); earlier != listed.cend())
                return fail(number,
                    earlier.value() == number ? QStringLiteral("“%1”在本行出现了两次").arg(word)
                                              : QStringLiteral("“%1”已列在第 %2 行").arg(word).arg(earlier.value()));
            listed.insert(folded, number);
            words.append(word.toString());
        }
        if (words.size() < 2)
            return fail(number, QStringLiteral("一组至少要有两个词，用半角逗号分隔"));
        groups.append(words);
    }
    return groups;
}

} // namespace Harbek::Helper
