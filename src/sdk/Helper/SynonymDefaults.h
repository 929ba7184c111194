#pragma once

#include <QString>

namespace Harbek::Helper {

// The built-in word-replacement table: common Chinese and English word groups, in the
// format of `synonyms.txt`. It seeds the operator's file on first use.
struct SynonymDefaults final
{
    static QString text();
};

} // namespace Harbek::Helper
