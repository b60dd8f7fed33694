// The health check on the corpus of real tables: every table is sound by its manifest, so none may
// show a finding; the records along the chain must be what pxlib, an independent reader, finds in the
// blocks it reads them from, and the highest value what the manifest says.
#include <gtest/gtest.h>

// pxlib's header declares C functions without a C++ guard.
extern "C" {
#include <paradox.h>
}

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus_manifest.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/table_health.h"
#include "secrets.h"
#include "skip_or_fail.h"
#include "test_env.h"

namespace engine_test {
namespace {

using tavrel_test::CorpusTable;

void ignorePxlibMessage(pxdoc_t*, int, const char*, void*) {}

// The records pxlib finds: it reads each record by number and says which block it came from and how
// many records that block holds; the sum over the blocks met is the chain's count as pxlib sees it.
long pxlibChainRecords(const std::string& path) {
    pxdoc_t* doc = PX_new3(&ignorePxlibMessage, nullptr, nullptr, nullptr, nullptr);
    if (doc == nullptr) {
        throw std::runtime_error("PX_new3 failed");
    }
    if (PX_open_file(doc, path.c_str()) != 0) {
        PX_delete(doc);
        throw std::runtime_error("pxlib cannot open " + path);
    }
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
    std::map<int, int> blocks;  // block number -> its records
    const int records = PX_get_num_records(doc);
    for (int recno = 0; recno < records; ++recno) {
        pxdatablockinfo_t info{};
        int deleted = 0;
        if (PX_get_record2(doc, recno, record.data(), &deleted, &info) == nullptr) {
            break;
        }
        blocks[info.number] = info.numrecords;
    }
    PX_close(doc);
    PX_delete(doc);
    long total = 0;
    for (const auto& [block, count] : blocks) {
        total += count;
    }
    return total;
}

TEST(CorpusHealthTest, EverySoundTableHasNoFinding) {
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    const std::vector<CorpusTable> tables = tavrel_test::readCorpusManifest(*dir);
    ASSERT_EQ(tables.size(), 84u);
    const std::vector<paradox::SecretString> passwords = tavrel_test::secrets({"123"});
    int checked = 0;
    for (const CorpusTable& expected : tables) {
        SCOPED_TRACE(expected.file);
        const std::string path = tavrel_test::corpusPath(*dir, expected.file);
        try {
            const paradox::Table table = paradox::Table::open(path, passwords);
            const paradox::TableHealth health = paradox::checkHealth(table);
            EXPECT_EQ(health.chainRecords, static_cast<std::uint64_t>(pxlibChainRecords(path)));
            EXPECT_EQ(health.chainRecords, static_cast<std::uint64_t>(expected.records));
            EXPECT_FALSE(health.recordCountDiffers());
            EXPECT_FALSE(health.hasDuplicates()) << health.firstDuplicates.front();
            EXPECT_FALSE(health.nearFull()) << health.fileBlocks;
            EXPECT_EQ(health.passes, 1u);
            EXPECT_EQ(health.autoIncField.has_value(), expected.autoInc.has_value());
            if (expected.autoInc) {
                EXPECT_EQ(health.highest, expected.autoInc->highest);
            }
            ++checked;
        } catch (const paradox::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
    EXPECT_EQ(checked, 84);
}

}  // namespace
}  // namespace engine_test
