/*
 * Turns the facts gathered about one table into the list of findings the health check reports.
 * FindingsOf runs through independent tests in a fixed order and appends a finding for each that
 * holds, so one table can yield several, and a table that passes them all yields an empty list. It
 * reads no file and changes none of its input: the comparisons rest on the health figures, the
 * index data and the presence flags collected beforehand.
 */
#include "table_findings.h"

namespace repair {

namespace {

// Takes 64 bits so that the narrower counts widen on the way in; callers cast the record counts
// explicitly.
std::string Number(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

// The order of the tests below is the order of the findings that the header promises, so a new
// test has to go where its code belongs in that list.
std::vector<Finding> FindingsOf(const TableFacts& facts, const std::optional<CounterFigures>& figures) {
    std::vector<Finding> findings;
    const paradox::TableHealth& health = facts.health;
    // Without an auto-increment field there are no figures and the test is skipped. The lag itself
    // is not worked out again here, so this finding cannot disagree with the row, which uses the
    // same flag.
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
        // Copied into signed 64-bit numbers because that is the one list type a FigureValue can
        // hold.
        std::vector<std::int64_t> first(health.firstDuplicates.begin(), health.firstDuplicates.end());
        std::string listed;
        for (const std::int64_t value : first) {
            listed += (listed.empty() ? "" : ", ") + Number(value);
        }
        // The health record may keep fewer values than it counted. With 12 duplicated values of
        // which 3, 7 and 9 are kept, the text lists "3, 7, 9, ..." while the figure "values" still
        // says 12. The size is compared before the list is moved into the finding below.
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
    // Rests on the folder listing alone; whether an index that is there fits the table is tested
    // next.
    if (facts.keyed && !facts.indexThere) {
        findings.push_back(
            {"missing-index", "a keyed table without its primary index " + facts.baseName + ".PX", {}});
    }
    // An index is compared with the table only when the table has a key; for a table without one,
    // its presence is itself the finding, further down.
    if (facts.primaryIndex && facts.keyed) {
        const paradox::PrimaryIndex& index = *facts.primaryIndex;
        const std::string px = facts.baseName + ".PX";
        // The counts come from walking the block chain, not from the table header, so a wrong
        // header count does not make a good index look out of date.
        const paradox::IndexedCounts table{health.chainRecords, health.chainBlocks};
        // Damage is tested first and excludes the other finding: the counts of an index that could
        // not be read as this table's are not worth comparing.
        if (index.damaged()) {
            findings.push_back({"index-damaged",
                                "the primary index " + px + " cannot be read as this table's index (" +
                                    index.damage + "): the application reports a corrupt table or index " +
                                    "header; rebuild the index with the application's own tools or " +
                                    "restore the table's files together from one backup",
                                {{"reason", index.damage}}});
        } else if (paradox::indexOutOfDate(index, table)) {
            // Both records and blocks are given in the text and the figures, since the record
            // totals may agree while the block counts differ.
            findings.push_back(
                {"index-out-of-date",
                 "the primary index " + px + " accounts for " +
                     Number(static_cast<std::int64_t>(index.levelOneRecords)) + " records in " +
                     Number(index.levelOneEntries) + " blocks, the table holds " +
                     Number(static_cast<std::int64_t>(table.records)) + " in " + Number(table.blocksInUse) +
                     ": the application reports \"index out of date\"; rebuild the index with the " +
                     "application's own tools or restore the table's files together from one backup",
                 {{"indexRecords", static_cast<std::int64_t>(index.levelOneRecords)},
                  {"tableRecords", static_cast<std::int64_t>(table.records)},
                  {"indexBlocks", std::int64_t{index.levelOneEntries}},
                  {"tableBlocks", std::int64_t{table.blocksInUse}}}});
        }
    }
    // The opposite case to the block above, so a table gets either this finding or one of the two
    // for a keyed table, never both.
    if (facts.primaryIndex && !facts.keyed) {
        const auto records = static_cast<std::int64_t>(facts.primaryIndex->levelOneRecords);
        findings.push_back({"orphan-index",
                            "a primary index " + facts.baseName + ".PX (" + Number(records) +
                                " records) lies beside a table without a key, left from an earlier keyed " +
                                "version: the application may refuse the table; restore the table's files " +
                                "together from one backup, or remove the stray index with the " +
                                "application's own tools",
                            {{"indexRecords", records}}});
    }
    // Each index is judged by itself, so several stale ones give several findings with the same
    // code, told apart by the "index" figure. Unlike the primary index, it is compared by the
    // record count alone.
    for (const TableFacts::Secondary& secondary : facts.secondaryIndexes) {
        if (paradox::secondaryIndexOutOfDate(secondary.index, health.chainRecords)) {
            const auto records = static_cast<std::int64_t>(health.chainRecords);
            findings.push_back(
                {"secondary-index-out-of-date",
                 "the secondary index " + secondary.fileName + " counts " + Number(secondary.index.records) +
                     " records, the table holds " + Number(records) +
                     ": the application reports \"index out of date\" when it uses the index; rebuild it " +
                     "with the application's own tools or restore the table's files together from one backup",
                 {{"index", secondary.fileName},
                  {"indexRecords", std::int64_t{secondary.index.records}},
                  {"tableRecords", records}}});
        }
    }
    // blobField is set only for a table with such a field, which also makes the dereference below
    // valid. For a memo field Notes in a table ORDERS the text begins: the memo field "Notes"
    // keeps its data in ORDERS.MB.
    if (facts.blobField && !facts.blobFileThere) {
        findings.push_back({"missing-blob-file",
                            "the " + facts.blobFieldKind + " field \"" + *facts.blobField +
                                "\" keeps its data in " + facts.baseName + ".MB, which is not there",
                            {{"field", *facts.blobField}}});
    }
    // Compares the header with the size of the file, whereas the record-count test compares it
    // with the chain.
    if (health.blockCountDiffers()) {
        findings.push_back(
            {"block-count",
             "the header says the file has " + Number(health.headerBlocks) + " blocks, it holds " +
                 Number(health.fileBlocks),
             {{"header", std::int64_t{health.headerBlocks}}, {"file", std::int64_t{health.fileBlocks}}}});
    }
    // Uses the blocks the file really holds, not the header's number, so the warning stays right
    // when the two differ. The block size is reported along with it because the limit is on the
    // number of blocks, so the size decides how much data fits.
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
