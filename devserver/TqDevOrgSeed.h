#pragma once

#include <string>

// What the directory area's searches match a member's name against: the
// first reading of each character, then the initials ("zhangwei,zw").
std::string tqDevSearchPinyin(const std::string& name);
