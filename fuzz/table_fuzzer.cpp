// Fuzz target: opens a table from the fuzzer's bytes and reads all of it every way the program does.
// Malformed input must end in paradox::Error, never in a crash, a hang, a leak or a read outside the
// bytes. The three ways through the records must also agree with each other; a disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/table.h"
#include "engine/table_health.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void readEverything(const paradox::Table& table) {
    const auto& fields = table.fields();
    std::vector<std::optional<std::int32_t>> highest(fields.size());
    std::vector<std::optional<std::int32_t>> lastValues(fields.size());
    std::uint64_t stepped = 0;
    bool walked = false;
    auto cursor = table.cursor();
    try {
        for (bool on = cursor.first(); on; on = cursor.next()) {
            ++stepped;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                require(cursor.raw(i).size() == fields[i].width);
                if (paradox::isIntegerType(fields[i].type)) {
                    const auto value = cursor.integer(i);
                    lastValues[i] = value;
                    if (value && (!highest[i] || *value > *highest[i])) {
                        highest[i] = value;
                    }
                }
            }
        }
        walked = true;
    } catch (const paradox::Error&) {
    }

    try {
        const bool onLast = cursor.last();
        require(!walked || onLast == (stepped > 0));
        if (onLast) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (paradox::isIntegerType(fields[i].type)) {
                    require(!walked || cursor.integer(i) == lastValues[i]);
                }
            }
            require(!cursor.next());
        }
    } catch (const paradox::Error&) {
        require(!walked);
    }

    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (paradox::isIntegerType(fields[i].type)) {
            try {
                require(table.maxInteger(i) == highest[i] || !walked);
            } catch (const paradox::Error&) {
                require(!walked);  // a chain that walked cleanly once walks cleanly again
            }
        }
    }
    try {
        require(table.countRecords() == stepped || !walked);
    } catch (const paradox::Error&) {
        require(!walked);
    }

    // The health check, with the default memory budget and with the smallest (several walks where the
    // values spread): the same records and highest value as the cursor, the same duplicates as each other.
    try {
        const paradox::TableHealth roomy = paradox::checkHealth(table);
        const paradox::TableHealth tight = paradox::checkHealth(table, 0);
        require(!walked || roomy.chainRecords == stepped);
        require(!walked || !roomy.autoIncField || roomy.highest == highest[*roomy.autoIncField]);
        require(tight.chainRecords == roomy.chainRecords && tight.highest == roomy.highest);
        require(tight.duplicatedValues == roomy.duplicatedValues &&
                tight.firstDuplicates == roomy.firstDuplicates);
    } catch (const paradox::Error&) {
        require(!walked);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto source = std::make_unique<paradox::MemoryByteSource>(
            std::vector<std::uint8_t>(data, data + size), "fuzz.db");
        // The password-protected seeds use "123"; offering it lets the fuzzer reach the unscrambling of
        // blocks, while mutated checksums exercise the refusals.
        static const std::vector<paradox::SecretString> passwords = [] {
            std::vector<paradox::SecretString> one;
            one.emplace_back(std::string("123"));
            return one;
        }();
        const paradox::Table table = paradox::Table::open(std::move(source), passwords);
        readEverything(table);
    } catch (const paradox::Error&) {
    }
    return 0;
}
