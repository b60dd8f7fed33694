// The corpus of real tables as its MANIFEST.md describes it: one entry per table of its "All tables"
// section, with the figures read there by a separate byte reader (checked against pxlib).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrel_test {

struct CorpusField {
    std::string name;  // UTF-8
    int type = 0;      // the descriptor's type code
    int size = 0;      // the descriptor's size byte
};

struct CorpusTable {
    std::string file;  // below the corpus folder, with forward slashes
    int fileType = 0;
    int version = 0;
    int blockKiB = 0;
    int headerSize = 0;
    int recordSize = 0;
    long records = 0;  // as the header counts them
    int keyFields = 0;
    long counter = 0;
    bool encrypted = false;
    // The first auto-increment field, when the table has one: its name, the value in the last record
    // along the chain and the highest value (nullopt where there is none).
    struct AutoInc {
        std::string field;
        std::optional<long> last;
        std::optional<long> highest;
    };
    std::optional<AutoInc> autoInc;
    std::vector<CorpusField> fields;
};

// Reads <corpusDir>/MANIFEST.md. Throws std::runtime_error when it cannot be read or a row is not as
// the manifest's conventions say.
std::vector<CorpusTable> readCorpusManifest(const std::string& corpusDir);

// `file` (as the manifest writes it) inside `corpusDir`, with this system's separators.
std::string corpusPath(const std::string& corpusDir, std::string file);

}  // namespace tavrel_test
