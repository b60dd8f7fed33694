#include "table_findings.h"

namespace repair {

namespace {

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::vector<Finding> FindingsOf(const TableFacts& facts, const std::optional<CounterFigures>& figures) {
    std::vector<Finding> findings;
    const paradox::TableHealth& health = facts.health;
    if (figures && figures->lags) {
        findings.push_back(
            {"counter-behind",
             "the counter " + Number(figures->counter) + " is behind the highest value " +
                 Number(figures->highest) + ": the next insert collides",
             {{"counter", std::int64_t{figures->counter}}, {"highest", std::int64_t{figures->highest}}}});
    }
    if (health.recordCountDiffers()) {
        findings.push_back({"record-count",
                            "the header says " + Number(health.headerRecords) + " records, the blocks hold " +
                                Number(static_cast<std::int64_t>(health.chainRecords)),
                            {{"header", std::int64_t{health.headerRecords}},
                             {"chain", static_cast<std::int64_t>(health.chainRecords)}}});
    }
    if (health.hasDuplicates()) {
        std::vector<std::int64_t> first(health.firstDuplicates.begin(), health.firstDuplicates.end());
        std::string listed;
        for (const std::int64_t value : first) {
            listed += (listed.empty() ? "" : ", ") + Number(value);
        }
        if (health.duplicatedValues > first.size()) {
            listed += ", ...";
        }
        const auto count = static_cast<std::int64_t>(health.duplicatedValues);
        findings.push_back({"duplicate-autoinc",
                            Number(count) +
                                (count == 1 ? " auto-increment value is" : " auto-increment values are") +
                                " held by more than one record: " + listed,
                            {{"values", count}, {"first", std::move(first)}}});
    }
    if (facts.keyed && !facts.indexThere) {
        findings.push_back(
            {"missing-index", "a keyed table without its primary index " + facts.baseName + ".PX", {}});
    }
    if (facts.blobField && !facts.blobFileThere) {
        findings.push_back({"missing-blob-file",
                            "the " + facts.blobFieldKind + " field \"" + *facts.blobField +
                                "\" keeps its data in " + facts.baseName + ".MB, which is not there",
                            {{"field", *facts.blobField}}});
    }
    if (health.blockCountDiffers()) {
        findings.push_back(
            {"block-count",
             "the header says the file has " + Number(health.headerBlocks) + " blocks, it holds " +
                 Number(health.fileBlocks),
             {{"header", std::int64_t{health.headerBlocks}}, {"file", std::int64_t{health.fileBlocks}}}});
    }
    if (health.nearFull()) {
        findings.push_back({"near-full",
                            Number(health.fileBlocks) + " of the " +
                                Number(paradox::TableHealth::kBlockLimit) +
                                " blocks a table can have are in use (" + Number(health.blockSize) +
                                "-byte blocks): the table is nearly full",
                            {{"blocks", std::int64_t{health.fileBlocks}},
                             {"limit", std::int64_t{paradox::TableHealth::kBlockLimit}},
                             {"blockSize", std::int64_t{health.blockSize}}}});
    }
    return findings;
}

}  // namespace repair
