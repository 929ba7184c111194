#pragma once

#include <QString>

// The text inserted into a post for one link: a hyperlink whose target is a row's address
// and whose visible text is the row's keyword or earlier post title. Each is joined from an
// opening text, the address, a middle text, the visible text and a closing text. The address
// is escaped as an attribute value and the text as HTML (the shared HtmlRules), so a quote in an address or a '<' in
// a title can neither break the post's markup nor inject any.
struct LinkFragment final
{
    static QString keyword(const QString &url, const QString &word);
    static QString earlierPost(const QString &url, const QString &title);
};
