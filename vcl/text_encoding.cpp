/*
 * Words the refusal to open a file or folder whose name the ANSI code page cannot spell.
 */
#include "text_encoding.h"
#include "error_text.h"

namespace vcl {

std::string UnspellableNameText(std::string_view what, std::string_view utf8Path) {
    return ErrorBoxText(
        "Cannot open " + std::string(what) + " \"" + std::string(utf8Path) +
        "\": its name has characters that this system's ANSI code page cannot spell; rename it");
}

}  // namespace vcl
