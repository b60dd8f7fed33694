// Field names as UTF-8 through the program's own conversion of a table's code page (on POSIX systems
// its tables generated from Python's codecs, on Windows the system's), so that the corpus's names,
// written by real Paradox software, check that conversion too.
#include "code_page.h"

#include "vcl/data/text_encoding.h"
#include "vcl/data/text_encoding_tables.h"

namespace engine_test {

std::optional<std::string> toUtf8(const std::string& bytes, std::uint16_t codePage) {
    for (const vcl::CodePageTable& table : vcl::kCodePageTables) {
        if (table.codePage == codePage) {
            return vcl::CodePageToUtf8(bytes, codePage);
        }
    }
    return std::nullopt;
}

}  // namespace engine_test
