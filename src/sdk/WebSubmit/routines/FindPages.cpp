#include "sdk/WebSubmit/routines/FindPages.h"

#include "sdk/WebSubmit/http/PostError.h"

namespace Harbek::WebSubmit {

std::optional<QString> FindPages::search(const QString &serviceName, const FindQuery &query, FindSupport::Form form,
    bool newestFirst, const std::function<ListedPage(int page)> &page)
{
    const QDateTime start = windowStart(query);
    for (int n = 1; n <= MaxPages; ++n) {
        const ListedPage listed = page(n);
        bool olderReached = false;
        for (const ListedPost &post : listed.posts) {
            if (FindSupport::matches(query, post.title, form, post.body, post.url, post.published))
                return post.url;
            olderReached = olderReached || (start.isValid() && post.published.isValid() && post.published < start);
        }
        if (!listed.more || (newestFirst && olderReached))
            return std::nullopt;
    }
    throw PostError(QStringLiteral("%1：查看了最新的 %2 页文章仍未读到发送之前的文章，无法确定该文章是否已发布")
                        .arg(serviceName)
                        .arg(MaxPages));
}

QDateTime FindPages::windowStart(const FindQuery &query)
{
    return query.since.isValid() ? query.since.toUTC().addSecs(-FindSupport::ClockSlackSeconds) : QDateTime();
}

QDateTime FindPages::isoTime(const QString &text)
{
    // Qt reads a text without an offset as local time; toUTC() then converts it.
    const QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

} // namespace Harbek::WebSubmit
