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

// The corpus of table families and lock files (corpus-family/MANIFEST.md): its "All tables" section,
// with each keyed table's primary index as walked there, and its "Lock files" section.
struct FamilyTable {
    std::string file;  // below the corpus folder, with forward slashes
    int fileType = 0;
    long records = 0;  // as the header counts them
    int blocksUsed = 0;
    int keyFields = 0;
    std::vector<std::string> companions;  // file names beside the table, as listed
    struct Px {
        int root = 0;
        int levels = 0;
        long entries = 0;  // level-1 entries
        long sum = 0;      // their record counts added up
    };
    std::optional<Px> px;
};

struct FamilyLock {
    std::string file;  // below the corpus folder
    std::string kind;  // PARADOX.LCK, PDOXUSRS.LCK or PDOXUSRS.NET
    long size = 0;
    std::optional<std::string> netDir;
    std::optional<std::string> stamp;  // hex digits of its bytes in file order
    std::vector<std::string> tables;
    std::vector<std::string> users;
    std::optional<std::string> serial;
};

std::vector<FamilyTable> readFamilyTables(const std::string& familyDir);
std::vector<FamilyLock> readFamilyLocks(const std::string& familyDir);

// `file` (as the manifest writes it) inside `corpusDir`, with this system's separators.
std::string corpusPath(const std::string& corpusDir, std::string file);

}  // namespace tavrel_test
