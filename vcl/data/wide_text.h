// Texts between UTF-16, in which Windows names files, and a code page. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace vcl {

// `text` in the code page `codePage` (CP_ACP for the system's ANSI code page) as UTF-16.
std::wstring Widen(std::string_view text, unsigned codePage);

// `text` in the code page `codePage`. A character the code page cannot spell becomes '?', never a
// look-alike ("best fit": 'Ł' would become 'L' and name another file); `exact` (when given) tells
// whether the result converts back to `text` unchanged.
std::string Narrow(std::wstring_view text, unsigned codePage, bool* exact = nullptr);

}  // namespace vcl
