// The table builder checked against an independent reader, pxlib: every built shape must open in
// pxlib without a warning, with the header facts, field definitions and records the TableSpec asked for,
// each record in the block the TableSpec placed it in.
#include "table_builder.h"

#include <gtest/gtest.h>

// pxlib's header declares C functions without a C++ guard.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/crypt.h"
// Under AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__, Clang with __has_feature) its leak
// checker is told about pxlib's own leaks, see PxlibLeaksIgnored.
#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_LEAK_CHECKER 1
#endif
#endif
#ifdef TAVREL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif
#include "table_samples.h"
#include "test_env.h"

namespace tavrel_test {
namespace {

// One pxlib document on one file; collects every error and warning pxlib reports.
class PxTable {
  public:
    explicit PxTable(const std::string& path) {
        doc_ = PX_new3(&PxTable::onError, nullptr, nullptr, nullptr, this);
        if (doc_ == nullptr) {
            throw std::runtime_error("PX_new3 failed");
        }
        opened_ = PX_open_file(doc_, path.c_str()) == 0;
    }
    ~PxTable() {
        if (opened_) {
            PX_close(doc_);
        }
        PX_delete(doc_);
    }
    PxTable(const PxTable&) = delete;
    PxTable& operator=(const PxTable&) = delete;

    bool opened() const { return opened_; }
    pxdoc_t* doc() const { return doc_; }
    const pxhead_t& head() const { return *doc_->px_head; }
    const std::vector<std::string>& messages() const { return messages_; }

    // The values of record `recno` (0-based, in pxlib's record order), or empty on failure.
    std::vector<pxval_t*> record(int recno) {
        pxval_t** values = PX_retrieve_record(doc_, recno);
        std::vector<pxval_t*> out;
        if (values != nullptr) {
            out.assign(values, values + PX_get_num_fields(doc_));
            doc_->free(doc_, values);
        }
        return out;
    }
    void release(std::vector<pxval_t*>& values) {
        for (pxval_t* value : values) {
            if (value->type == pxfAlpha || value->type == pxfBytes || value->type == pxfBCD ||
                (value->type >= pxfMemoBLOb && value->type <= pxfGraphic)) {
                if (value->isnull == 0 && value->value.str.val != nullptr) {
                    doc_->free(doc_, value->value.str.val);
                }
            }
            doc_->free(doc_, value);
        }
        values.clear();
    }
    // The stored bytes of record `recno` and the block (1-based file block number) pxlib found
    // it in; block -1 when pxlib cannot find the record.
    std::pair<int, Bytes> stored(int recno) {
        std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc_)));
        pxdatablockinfo_t info{};
        int deleted = 0;
        if (PX_get_record2(doc_, recno, buffer.data(), &deleted, &info) == nullptr) {
            return {-1, {}};
        }
        return {info.number, Bytes(buffer.begin(), buffer.end())};
    }

  private:
    static void onError(pxdoc_t*, int type, const char* message, void* data) {
        static_cast<PxTable*>(data)->messages_.push_back(std::to_string(type) + ": " + message);
    }

    pxdoc_t* doc_ = nullptr;
    bool opened_ = false;
    std::vector<std::string> messages_;
};

bool allZero(const Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool isBlank(const Value& value) {
    return value.kind() == Value::Kind::Blank || (value.kind() == Value::Kind::Raw && allZero(value.bytes()));
}

// Compares one value as pxlib decoded it. pxlib 0.6.8 flags blanks only for some types: a blank
// Long, AutoInc, Date or Time comes back as the value -2^31 (the decoding of four zero bytes), a
// blank Number, Currency or Timestamp as 0.0; for those the raw bytes pxlib found are checked too.
// Returns false after reporting a mismatch.
bool sameValue(const FieldSpec& field, const Value& expected, const pxval_t& actual, const Bytes& stored) {
    const bool blank = isBlank(expected);
    if (blank && !allZero(stored)) {
        ADD_FAILURE() << "blank stored as non-zero bytes";
        return false;
    }
    switch (field.type) {
        case fieldcode::Short:
            if (blank) {
                return actual.isnull != 0 || (ADD_FAILURE() << "blank Short not null", false);
            }
            break;
        case fieldcode::Long:
        case fieldcode::AutoInc:
        case fieldcode::Date:
        case fieldcode::Time:
            if (actual.isnull != 0) {
                ADD_FAILURE() << "unexpected null";
                return false;
            }
            if (blank) {
                return actual.value.lval == -2147483647L - 1 || (ADD_FAILURE() << actual.value.lval, false);
            }
            break;
        case fieldcode::Number:
        case fieldcode::Currency:
        case fieldcode::Timestamp:
            if (actual.isnull != 0) {
                ADD_FAILURE() << "unexpected null";
                return false;
            }
            if (blank) {
                return actual.value.dval == 0.0 || (ADD_FAILURE() << actual.value.dval, false);
            }
            break;
        case fieldcode::Memo:
        case fieldcode::Binary:
        case fieldcode::FormattedMemo:
        case fieldcode::Ole:
        case fieldcode::Graphic:
            return true;  // BLOb values need a .MB file; the stored bytes were compared above
        case fieldcode::Bytes:
            // pxlib calls a Bytes value blank when its first byte is zero.
            if (actual.isnull != (expected.bytes().at(0) == 0 ? 1 : 0)) {
                ADD_FAILURE() << "Bytes null flag";
                return false;
            }
            return actual.isnull != 0 ||
                   (actual.value.str.len == static_cast<int>(expected.bytes().size()) &&
                    std::memcmp(actual.value.str.val, expected.bytes().data(), expected.bytes().size()) ==
                        0) ||
                   (ADD_FAILURE() << "Bytes value", false);
        default:
            if (blank) {
                return actual.isnull != 0 || (ADD_FAILURE() << "blank not null", false);
            }
            break;
    }
    if (actual.isnull != 0) {
        ADD_FAILURE() << "unexpected null";
        return false;
    }
    switch (field.type) {
        case fieldcode::Short:
        case fieldcode::Long:
        case fieldcode::AutoInc:
        case fieldcode::Date:
        case fieldcode::Time:
            return actual.value.lval == expected.integer() ||
                   (ADD_FAILURE() << actual.value.lval << " != " << expected.integer(), false);
        case fieldcode::Number:
        case fieldcode::Currency:
        case fieldcode::Timestamp: {
            const double want = expected.kind() == Value::Kind::Integer
                                    ? static_cast<double>(expected.integer())
                                    : expected.number();
            return actual.value.dval == want || (ADD_FAILURE() << actual.value.dval << " != " << want, false);
        }
        case fieldcode::Alpha:
            return std::string(actual.value.str.val) == expected.text() ||
                   (ADD_FAILURE() << actual.value.str.val << " != " << expected.text(), false);
        case fieldcode::Logical:
            return (actual.value.lval != 0) == expected.logical() || (ADD_FAILURE() << "Logical", false);
        case fieldcode::Bcd:
            return true;  // compared as text by the BCD test below
        default:
            ADD_FAILURE() << "no comparison for type " << int{field.type};
            return false;
    }
}

// The layout the TableSpec asks for, spelled out: records per chain block, the chain, the file block of
// each record.
struct ExpectedLayout {
    std::vector<std::size_t> counts;
    std::vector<int> chain;
    std::vector<int> recordBlocks;
};

ExpectedLayout expectedLayout(const TableSpec& spec) {
    ExpectedLayout layout;
    layout.counts = spec.blockRecordCounts;
    if (layout.counts.empty()) {
        const std::size_t per = spec.recordsPerBlock.value_or(blockCapacity(spec));
        for (std::size_t done = 0; done < spec.records.size(); done += per) {
            layout.counts.push_back(std::min(per, spec.records.size() - done));
        }
    }
    layout.chain.assign(spec.chainOrder.begin(), spec.chainOrder.end());
    for (int n = 1; layout.chain.size() < layout.counts.size(); ++n) {
        if (std::find(spec.freeBlocks.begin(), spec.freeBlocks.end(), n) == spec.freeBlocks.end()) {
            layout.chain.push_back(n);
        }
    }
    for (std::size_t i = 0; i < layout.counts.size(); ++i) {
        layout.recordBlocks.insert(layout.recordBlocks.end(), layout.counts[i], layout.chain[i]);
    }
    return layout;
}

// Header length of a 3.0 table: fixed part, descriptors, pointers, 79-byte table name, field names.
std::size_t exactHeaderLength(const TableSpec& spec) {
    std::size_t length = 0x58 + 6 * spec.fields.size() + 4 + 79;
    for (const FieldSpec& field : spec.fields) {
        length += field.name.size() + 1;
    }
    return length;
}

// Builds `spec` into a file and checks everything pxlib can tell about it.
void checkWithPxlib(const TableSpec& spec) {
    TempDir dir;
    const std::string path = dir.file("t.db");
    writeTable(path, spec);
    // pxlib prints some warnings (such as a record count that does not match the blocks) to stderr.
    ::testing::internal::CaptureStderr();
    PxTable px(path);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(px.opened()) << (px.messages().empty() ? "" : px.messages().front());

    // pxlib 0.6.8 reads a block's addDataSize as unsigned, so it takes an empty block in the chain
    // (addDataSize = -recordSize) for a full one: it warns about the record count and returns garbage
    // for the records behind such a block. It is no oracle for those; the engine's own tests cover
    // them. Only the records in front of the first empty block that has records behind it are compared.
    std::size_t comparable = spec.records.size();
    const bool emptyChainBlock = std::find(spec.blockRecordCounts.begin(), spec.blockRecordCounts.end(),
                                           std::size_t{0}) != spec.blockRecordCounts.end();
    if (emptyChainBlock) {
        std::size_t before = 0;
        for (std::size_t i = 0; i < spec.blockRecordCounts.size(); ++i) {
            if (spec.blockRecordCounts[i] == 0) {
                break;
            }
            before += spec.blockRecordCounts[i];
        }
        comparable = before;
    } else {
        EXPECT_EQ(printed, "");
    }

    const pxhead_t& head = px.head();
    EXPECT_EQ(head.px_fileversion, spec.version >= 12   ? 70
                                   : spec.version >= 10 ? 50
                                   : spec.version >= 5  ? 40
                                   : spec.version == 4  ? 35
                                                        : 30);
    EXPECT_EQ(head.px_filetype, spec.keyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB);
    EXPECT_EQ(head.px_primarykeyfields, spec.keyFields);
    EXPECT_EQ(head.px_maxtablesize, spec.blockSizeCode);
    EXPECT_EQ(head.px_recordsize, static_cast<int>(recordSize(spec)));
    EXPECT_EQ(head.px_autoinc, spec.counter);
    EXPECT_EQ(std::string(head.px_tablename), spec.tableName);
    EXPECT_EQ(static_cast<unsigned char>(head.px_sortorder), spec.sortOrder.id);
    if (spec.version >= 5) {
        EXPECT_EQ(head.px_doscodepage, spec.sortOrder.codePage);
    }
    EXPECT_EQ(head.px_headersize, spec.headerSize     ? *spec.headerSize
                                  : spec.version == 3 ? static_cast<int>(exactHeaderLength(spec))
                                                      : 2048);
    const ExpectedLayout layout = expectedLayout(spec);
    EXPECT_EQ(head.px_fileblocks, layout.chain.size() + spec.freeBlocks.size());
    EXPECT_EQ(head.px_firstblock, layout.chain.empty() ? 0u : static_cast<unsigned>(layout.chain.front()));
    EXPECT_EQ(head.px_lastblock, layout.chain.empty() ? 0u : static_cast<unsigned>(layout.chain.back()));
    EXPECT_EQ(head.px_encryption, paradox::crypt::passwordChecksum(spec.password));

    ASSERT_EQ(PX_get_num_fields(px.doc()), static_cast<int>(spec.fields.size()));
    const pxfield_t* fields = PX_get_fields(px.doc());
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        EXPECT_EQ(std::string(fields[i].px_fname), spec.fields[i].name);
        EXPECT_EQ(static_cast<std::uint8_t>(fields[i].px_ftype), spec.fields[i].type);
        EXPECT_EQ(fields[i].px_flen, static_cast<int>(fieldWidth(spec.fields[i])));
        if (spec.fields[i].type == fieldcode::Bcd) {
            EXPECT_EQ(fields[i].px_fdc, spec.fields[i].size);
        }
    }

    ASSERT_EQ(PX_get_num_records(px.doc()), static_cast<int>(spec.records.size()));
    const std::vector<int>& blocks = layout.recordBlocks;
    int badRecords = 0;
    for (std::size_t r = 0; r < comparable && badRecords < 3; ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        const int recno = static_cast<int>(r);
        const auto [block, stored] = px.stored(recno);
        bool good = block == blocks[r];
        EXPECT_EQ(block, blocks[r]);
        std::vector<pxval_t*> values = px.record(recno);
        if (values.size() != spec.fields.size() || stored.size() != recordSize(spec)) {
            ADD_FAILURE() << "pxlib did not return the record";
            ++badRecords;
            continue;
        }
        std::size_t offset = 0;
        for (std::size_t f = 0; f < spec.fields.size(); ++f) {
            SCOPED_TRACE("field " + spec.fields[f].name);
            const std::size_t width = fieldWidth(spec.fields[f]);
            const Bytes bytes(stored.begin() + static_cast<std::ptrdiff_t>(offset),
                              stored.begin() + static_cast<std::ptrdiff_t>(offset + width));
            good = sameValue(spec.fields[f], spec.records[r][f], *values[f], bytes) && good;
            offset += width;
        }
        px.release(values);
        badRecords += good ? 0 : 1;
    }
    EXPECT_TRUE(px.messages().empty()) << px.messages().front();
}

class LevelsAndBlockSizes : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(LevelsAndBlockSizes, PxlibReadsWhatWasBuilt) {
    const auto [version, blockSizeCode, keyed] = GetParam();
    // Enough records for several blocks at every block size (a 1 KiB block holds 6..25 of them).
    TableSpec spec = sampleTable(static_cast<std::uint8_t>(version), keyed ? 1 : 0,
                                 static_cast<std::uint8_t>(blockSizeCode), 90);
    checkWithPxlib(spec);
}

INSTANTIATE_TEST_SUITE_P(Builder,
                         LevelsAndBlockSizes,
                         ::testing::Combine(::testing::Values(3, 4, 5, 9, 10, 11, 12),
                                            ::testing::Values(1, 2, 4, 16, 32),
                                            ::testing::Bool()));

TEST(BuilderShapes, PxlibReadsWhatWasBuilt) {
    for (const ShapedTable& table : shapedSampleTables()) {
        SCOPED_TRACE(table.name);
        checkWithPxlib(table.spec);
    }
}

// BCD values are given as raw images; pxlib turns them into text, which shows the images are what
// the field's decimals say.
TEST(BuilderBcd, PxlibReadsRawImages) {
    Bytes forty(17, 0);
    forty[0] = 0xC6;  // positive, 6 decimals
    forty[13] = 0x40;
    Bytes minusForty(17, 0xFF);
    minusForty[0] = 0x46;  // negative: digits inverted
    minusForty[13] = 0xBF;
    TableSpec spec;
    spec.version = 11;
    spec.fields = {bcdField("Exact", 6)};
    spec.records = {{Value::raw(forty)}, {Value::raw(minusForty)}, {blank}};
    TempDir dir;
    const std::string path = dir.file("bcd.db");
    writeTable(path, spec);
    PxTable px(path);
    ASSERT_TRUE(px.opened());
    const std::vector<std::string> expected = {"40.000000", "-40.000000"};
    for (int r = 0; r < 3; ++r) {
        std::vector<pxval_t*> values = px.record(r);
        ASSERT_EQ(values.size(), 1u);
        if (r < 2) {
            ASSERT_EQ(values[0]->isnull, 0);
            EXPECT_EQ(std::string(values[0]->value.str.val), expected[static_cast<std::size_t>(r)]);
        } else {
            EXPECT_NE(values[0]->isnull, 0);
        }
        px.release(values);
    }
}

// Block numbers above 32767, in a chain that runs backwards through the file. pxlib walks the chain
// from the first block for every record, so only a few records are compared.
TEST(BuilderLargeFiles, PxlibFollowsBlockNumbersAbove32767) {
    constexpr int kBlocks = 33000;
    TableSpec spec;
    spec.version = 12;
    spec.blockSizeCode = 1;
    spec.fields = {autoIncField("Id")};
    for (int id = 1; id <= kBlocks; ++id) {
        spec.records.push_back({id});
    }
    spec.recordsPerBlock = 1;
    for (int block = kBlocks; block >= 1; --block) {
        spec.chainOrder.push_back(static_cast<std::uint16_t>(block));
    }
    TempDir dir;
    const std::string path = dir.file("large.db");
    writeTable(path, spec);
    ::testing::internal::CaptureStderr();
    PxTable px(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(px.opened());
    EXPECT_EQ(px.head().px_fileblocks, static_cast<unsigned>(kBlocks));
    EXPECT_EQ(px.head().px_firstblock, static_cast<unsigned>(kBlocks));
    EXPECT_EQ(px.head().px_lastblock, 1u);
    ASSERT_EQ(PX_get_num_records(px.doc()), kBlocks);
    for (const int recno : {0, 1, 232, 233, kBlocks - 1}) {
        SCOPED_TRACE("record " + std::to_string(recno));
        EXPECT_EQ(px.stored(recno).first, kBlocks - recno);
        std::vector<pxval_t*> values = px.record(recno);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0]->value.lval, recno + 1);
        px.release(values);
    }
    EXPECT_TRUE(px.messages().empty());
}

// pxlib does not free all it allocates for an index: the header it reads from a .PX, a copy of each
// entry's key, the table's list of its blocks' keys. While one of these lives, the leak checker (under
// AddressSanitizer) ignores what is allocated.
struct PxlibLeaksIgnored {
    PxlibLeaksIgnored() {
#ifdef TAVREL_LEAK_CHECKER
        __lsan_disable();
#endif
    }
    ~PxlibLeaksIgnored() {
#ifdef TAVREL_LEAK_CHECKER
        __lsan_enable();
#endif
    }
    PxlibLeaksIgnored(const PxlibLeaksIgnored&) = delete;
    PxlibLeaksIgnored& operator=(const PxlibLeaksIgnored&) = delete;
};

// The builder's primary index, read by pxlib and attached to its table: pxlib checks that each upper
// level covers the records of the level below and that the index covers the table's records.
void checkIndexWithPxlib(const TableSpec& spec, int levels) {
    TempDir dir;
    writeTable(dir.file("t.db"), spec);
    const Bytes built = buildPrimaryIndex(spec);
    writeFile(dir.file("t.px"), built);
    const PxlibLeaksIgnored ignored;
    PxTable index(dir.file("t.px"));  // declared first: pxlib's table refers to it until closed
    PxTable table(dir.file("t.db"));
    ASSERT_TRUE(index.opened() && table.opened());
    EXPECT_EQ(index.head().px_filetype, 1);
    EXPECT_EQ(index.head().px_indexroot, 1);
    EXPECT_EQ(index.head().px_numindexlevels, levels);
    EXPECT_EQ(index.head().px_numfields, spec.keyFields);
    EXPECT_EQ(index.head().px_recordsize, static_cast<int>(getU16(built, header::RecordSize)));
    const int read = PX_read_primary_index(index.doc());
    const int added = read == 0 ? PX_add_primary_index(table.doc(), index.doc()) : -1;
    ASSERT_EQ(read, 0);
    EXPECT_EQ(index.doc()->px_datalen, static_cast<int>(getU32(built, header::NumRecords)));
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(index.messages().empty()) << index.messages().front();
    EXPECT_TRUE(table.messages().empty()) << table.messages().front();
}

TEST(BuilderIndex, PxlibAttachesTheBuiltIndexToItsTable) {
    for (const int version : {4, 9, 11, 12}) {
        for (const int blockSizeCode : {1, 2, 32}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", block size code " +
                         std::to_string(blockSizeCode));
            checkIndexWithPxlib(sampleTable(static_cast<std::uint8_t>(version), 1,
                                            static_cast<std::uint8_t>(blockSizeCode), 90),
                                1);
        }
    }
    // Two levels: more data blocks than one index block has entries for (204 of 10 bytes in 2 KiB).
    TableSpec many = sampleTable(12, 1, 2, 450);
    many.recordsPerBlock = 1;
    checkIndexWithPxlib(many, 2);
    for (const ShapedTable& shaped : shapedSampleTables()) {
        if (shaped.spec.keyFields > 0 && !shaped.spec.records.empty()) {
            SCOPED_TRACE(shaped.name);
            checkIndexWithPxlib(shaped.spec, 1);
        }
    }
}

}  // namespace
}  // namespace tavrel_test
