#pragma once

// Group kinds, stored as integers in groups.gtype (GlobalConfig::gtype names the same type).
enum class GroupKind : int { Users = 1, Articles = 2, words = 3 };
