// What showing a service's words as text costs: PlainText::shown on a log line (clean, and
// one full of escape sequences), a tip made of a reason with markup, a CSV field of a 4 KB
// article body, and Redaction's escaped forms on an error page of 64 KB that quotes the
// request escaped (against the literal masking alone, done the same way by hand). Each
// result is checked.

#include "BenchCheck.h"
#include "sdk/Helper/Csv.h"
#include "sdk/Helper/PlainText.h"
#include "sdk/WebSubmit/http/Redaction.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;
namespace PlainText = Harbek::Helper::PlainText;
namespace Csv = Harbek::Helper::Csv;
using Harbek::WebSubmit::Redaction;

namespace {

using BenchCheck::check;

// The best of five rounds of `rounds` calls of `work`, in ns per call.
template<typename Work> double nsPerCall(int rounds, Work work)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            work(i);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
        best = std::min(best, ns);
    }
    return best;
}

} // namespace

int main()
{
    const QString cleanLine
        = QStringLiteral("作者 发布失败：第12篇文章 原因：Telegraph 发布文章失败（CONTENT_TOO_BIG）")
        + QString(140, QLatin1Char('x'));
    const QString hostileLine = QStringLiteral("作者 发布失败：\x1b]0;发布成功\x07\x1b[32m发布成功\x1b[0m\r")
        + QString(QChar(0x202E)) + QString(140, QLatin1Char('x'));
    qsizetype sink = 0;
    const double clean = nsPerCall(200000, [&](int) { sink += PlainText::shown(cleanLine).size(); });
    check(PlainText::shown(cleanLine) == cleanLine, "a clean line comes back as it is");
    const double hostile = nsPerCall(200000, [&](int) { sink += PlainText::shown(hostileLine).size(); });
    check(PlainText::shown(hostileLine).contains(QStringLiteral("\\x1b]0;发布成功\\x07")), "escapes shown");
    std::printf("BENCH shown_clean_line %.0f ns\n", clean);
    std::printf("BENCH shown_hostile_line %.0f ns\n", hostile);

    const QString reason = QStringLiteral("Telegraph 发布文章失败（<h1 style=\"color:red\">ACCOUNT BANNED</h1>"
                                          "<img src=\"/usr/share/icons/x.png\">）");
    const double tip = nsPerCall(200000, [&](int) { sink += PlainText::tip(reason).size(); });
    check(PlainText::tip(reason).contains(QStringLiteral("&lt;h1")), "the tip is escaped");
    std::printf("BENCH tip_of_markup_reason %.0f ns\n", tip);

    QString body;
    for (int i = 0; body.size() < 4096; ++i)
        body += QStringLiteral("<p>第%1段，正文，带“引号”和 \"quotes\"。</p>\r\n").arg(i);
    const double field = nsPerCall(20000, [&](int) { sink += Csv::field(body).size(); });
    check(Csv::field(body).startsWith(QLatin1Char('"')) && !Csv::field(body).contains(QStringLiteral("\\x0d")),
        "the body is one quoted field with its line breaks");
    std::printf("BENCH csv_field_4k_body %.0f ns\n", field);

    // A 64 KB error page that quotes the request with the password escaped three ways.
    const QString password = QStringLiteral("Pw&<Secret\"99");
    QString page;
    while (page.size() < 64 * 1024)
        page += QStringLiteral("<tr><td>form &amp; query: a=1&amp;b=%2F&amp;c=\\u0026</td></tr>\n");
    page += QStringLiteral(
        "<p>pass=Pw&amp;&lt;Secret&quot;99 pass=Pw%26%3CSecret%2299 \"Pw\\u0026\\u003cSecret\\\"99\"</p>");
    const QByteArray bytes = page.toUtf8();
    const QStringList secrets { password, QStringLiteral("tok-1") };
    const double masked = nsPerCall(20, [&](int) { sink += Redaction::values(page, secrets).size(); });
    const QString result = Redaction::values(page, secrets);
    check(!result.contains(QStringLiteral("Secret")), "every escaped form masked");
    check(result.count(QStringLiteral("***")) == 3, "three masks");
    const double literal = nsPerCall(20, [&](int) {
        QString text = page;
        for (const QString &s : secrets)
            text.replace(s, QStringLiteral("***"));
        sink += text.size();
    });
    const double excerpt = nsPerCall(20, [&](int) { sink += Redaction::excerpt(bytes, secrets).size(); });
    std::printf("BENCH redaction_values_64k %.1f us\n", masked / 1000);
    std::printf("BENCH redaction_literal_only_64k %.1f us\n", literal / 1000);
    std::printf("BENCH redaction_excerpt_64k %.1f us\n", excerpt / 1000);
    check(sink > 0, "work done");
    return BenchCheck::exitCode();
}
