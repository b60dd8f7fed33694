// A table's family and its folder's lock files: the primary index (.PX), the secondary indexes and the
// lock files of the corpus of real families read to the figures its manifest gives, and crafted copies
// of those real files (a record removed beside the old .PX, a root out of range, a loop, another record
// count in a maintained secondary index, lock files cut short or from another folder) read to the
// finding each one makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus_manifest.h"
#include "engine/byte_source.h"
#include "engine/file.h"
#include "engine/lock_file.h"
#include "engine/primary_index.h"
#include "engine/secondary_index.h"
#include "engine/table.h"
#include "file_io.h"
#include "skip_or_fail.h"
#include "table_builder.h"
#include "test_env.h"

namespace engine_test {
namespace {

using tavrel_test::Bytes;
using tavrel_test::FamilyLock;
using tavrel_test::FamilyTable;

// Declares `dir` in the caller's scope, so it goes at the top of a test body and once per test.
// The lines after it dereference `*dir` unchecked, so TAVREL_SKIP_OR_FAIL has to leave the test
// when there is no corpus.
#define REQUIRE_FAMILY_CORPUS(dir)                                \
    const auto dir = tavrel_test::corpusFamilyDir();              \
    if (!dir) {                                                   \
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusFamilyReason()); \
    }

// Folds only the ASCII letters a to z and leaves other bytes as they are, so the result does not
// hang on the locale.
std::string upperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

// The slash stays on the result, so a bare file name can be appended directly:
// "ksmproj/BANK/DATA/pay.DB" gives "ksmproj/BANK/DATA/". A name without a slash gives an empty
// folder, and the appended name then stands alone.
std::string folderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The folder is cut off first, so a dot in a folder name is not taken for the extension's. Without
// a dot, rfind gives npos and the whole name is kept.
std::string baseOf(const std::string& file) {
    const std::string name = file.substr(folderOf(file).size());
    return name.substr(0, name.rfind('.'));
}

// The companion of `table` with extension `extension` (any case), empty when there is none.
std::string companion(const FamilyTable& table, const std::string& extension) {
    // The manifest's companion names carry no folder, so the table's own is put in front. The name
    // is returned in the manifest's spelling, not upper-cased, because a case-sensitive file
    // system would not find it otherwise.
    for (const std::string& name : table.companions) {
        if (upperCase(name) == upperCase(baseOf(table.file) + "." + extension)) {
            return folderOf(table.file) + name;
        }
    }
    return {};
}

std::unique_ptr<paradox::ByteSource> memory(Bytes bytes, const std::string& name = "crafted") {
    return std::make_unique<paradox::MemoryByteSource>(std::move(bytes), name);
}

// Takes its bytes by value: a test that passes a named buffer keeps its own copy and can go on
// patching it without changing the table already opened.
paradox::Table openBytes(Bytes bytes) {
    return paradox::Table::open(memory(std::move(bytes), "crafted.db"));
}

// A Short-encoded value (big-endian, top bit inverted) of an index entry.
void putShort(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    // Block number 302 is 0x012E, becomes 0x812E and is stored as 0x81 0x2E; block 0 is stored as
    // 0x80 0x00. The flip touches only the high byte, and at() throws rather than writing past the
    // buffer.
    bytes.at(offset) = static_cast<std::uint8_t>((value ^ 0x8000) >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value ^ 0x8000);
}

// The offset of entry `entry` (0-based) of block `block` of an index file.
std::size_t entryOffset(const Bytes& index, std::uint16_t block, std::size_t entry) {
    // Entries start after the block's 6-byte head and are as long as the record size in the
    // index's first word. With 10-byte entries, entry 5 lies 6 + 5 * 10 = 56 bytes into its block.
    // The size is read from the bytes passed in, so take the offset before changing that word.
    return tavrel_test::blockOffset(index, block) + 6 + entry * tavrel_test::getU16(index, 0);
}

// ---- The real families

TEST(FamilyCorpus, EveryPrimaryIndexGivesTheManifestsLevelOneFigures) {
    REQUIRE_FAMILY_CORPUS(dir);
    int indexes = 0;
    for (const FamilyTable& entry : tavrel_test::readFamilyTables(*dir)) {
        SCOPED_TRACE(entry.file);
        const std::string px = companion(entry, "PX");
        // Compares in both directions: an index the manifest does not know fails as well as one
        // that is missing. It must be an ASSERT, because entry.px is dereferenced below on the
        // strength of it.
        ASSERT_EQ(px.empty(), !entry.px) << "a .PX beside the table exactly where the manifest walked one";
        if (px.empty()) {
            continue;
        }
        ++indexes;
        const paradox::Table table = paradox::Table::open(tavrel_test::corpusPath(*dir, entry.file));
        ASSERT_TRUE(table.keyed());
        const paradox::File file(tavrel_test::corpusPath(*dir, px));
        const paradox::PrimaryIndex index = paradox::readPrimaryIndex(file, table);
        EXPECT_EQ(index.damage, "");
        EXPECT_EQ(index.rootBlock, entry.px->root);
        EXPECT_EQ(index.levels, entry.px->levels);
        EXPECT_EQ(index.levelOneEntries, entry.px->entries);
        EXPECT_EQ(index.levelOneRecords, entry.px->sum);
        // The second figure is the table's count of used blocks, which is held against the number
        // of level-1 entries: the index has one entry for a data block.
        EXPECT_FALSE(paradox::indexOutOfDate(index, {static_cast<std::uint64_t>(entry.records),
                                                     static_cast<std::uint32_t>(entry.blocksUsed)}));
        // The manifest's sum was compared above; this holds the index against the table itself, so
        // a manifest and an index reader that are wrong in the same way would still be noticed.
        EXPECT_EQ(index.levelOneRecords, table.countRecords());

        // Read as if orphaned, the same tree gives the same figures.
        const paradox::PrimaryIndex alone = paradox::readOrphanIndex(file);
        EXPECT_EQ(alone.damage, "");
        EXPECT_EQ(alone.levelOneRecords, index.levelOneRecords);
        EXPECT_EQ(alone.levelOneEntries, index.levelOneEntries);
    }
    // The loop passes over tables without an index, so the fixed total is what fails if the
    // manifest is read as empty or companions stop being found.
    EXPECT_EQ(indexes, 17);
}

TEST(FamilyCorpus, EveryMaintainedSecondaryIndexHoldsItsTablesRecordCount) {
    REQUIRE_FAMILY_CORPUS(dir);
    int maintained = 0;
    int secondary = 0;
    for (const FamilyTable& entry : tavrel_test::readFamilyTables(*dir)) {
        for (const std::string& name : entry.companions) {
            SCOPED_TRACE(entry.file + " " + name);
            // Only the bare companion name is tested against the table's base name. What it turns
            // down must be one of the known other kinds, so a secondary index the name check fails
            // to recognise is reported here instead of being dropped in silence.
            if (!paradox::isSecondaryIndexOf(name, baseOf(entry.file))) {
                // Only .PX, .VAL, .MB and the upper levels .Ynn/.YGn are left.
                const std::string extension = upperCase(name.substr(name.rfind('.') + 1));
                EXPECT_TRUE(extension == "PX" || extension == "VAL" || extension == "MB" ||
                            extension[0] == 'Y');
                continue;
            }
            ++secondary;
            const paradox::File file(tavrel_test::corpusPath(*dir, folderOf(entry.file) + name));
            const paradox::SecondaryIndex index = paradox::readSecondaryIndex(file);
            maintained += index.maintained() ? 1 : 0;
            if (index.maintained()) {
                EXPECT_EQ(index.records, entry.records);
            }
            // Stands outside the `if` on purpose: an index that is not maintained must not be
            // called out of date either, whatever count it holds.
            EXPECT_FALSE(paradox::secondaryIndexOutOfDate(index, static_cast<std::uint64_t>(entry.records)));
        }
    }
    // .Xnn: 2, .XGn: 14, all of the maintained kinds.
    EXPECT_EQ(secondary, 16);
    EXPECT_EQ(maintained, 16);
}

TEST(FamilyCorpus, EveryLockFileGivesTheManifestsFigures) {
    REQUIRE_FAMILY_CORPUS(dir);
    const std::vector<FamilyLock> locks = tavrel_test::readFamilyLocks(*dir);
    // A fixed count, so that an empty or shortened list cannot let the loop below pass without
    // checking anything.
    ASSERT_EQ(locks.size(), 14u);
    for (const FamilyLock& entry : locks) {
        SCOPED_TRACE(entry.file);
        // The manifest's name still has its folder in front; lockKindOf looks at the last part of
        // the path.
        const auto kind = paradox::lockKindOf(entry.file);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(paradox::lockFileName(*kind), entry.kind);
        const paradox::File file(tavrel_test::corpusPath(*dir, entry.file));
        const paradox::LockFile lock = paradox::readLockFile(*kind, file);
        EXPECT_TRUE(lock.layoutKnown);
        EXPECT_EQ(lock.size, static_cast<std::uint64_t>(entry.size));
        // The reader gives an empty string where a file has no net directory, while the manifest
        // leaves the value out; value_or brings the two to one form. The serial below is treated
        // the same way.
        EXPECT_EQ(lock.netDir, entry.netDir.value_or(""));
        // The stamp stays optional on both sides, so a stamp found where the manifest has none, or
        // the reverse, is a mismatch and not a comparison with an empty text.
        EXPECT_EQ(lock.stamp ? std::optional(paradox::stampText(*lock.stamp)) : std::nullopt, entry.stamp);
        EXPECT_EQ(lock.tables, entry.tables);
        EXPECT_EQ(lock.users, entry.users);
        EXPECT_EQ(lock.serial, entry.serial.value_or(""));
    }
}

TEST(FamilyCorpus, EveryFolderWithBothUsersFilesHasMatchingStamps) {
    REQUIRE_FAMILY_CORPUS(dir);
    int folders = 0;
    for (const std::string folder : {"ksmproj/", "servicoscontabeis/", "servicoscontabeis/Dados/"}) {
        SCOPED_TRACE(folder);
        const paradox::File lckFile(tavrel_test::corpusPath(*dir, folder + "PDOXUSRS.LCK"));
        const paradox::File netFile(tavrel_test::corpusPath(*dir, folder + "PDOXUSRS.NET"));
        const auto lck = paradox::readLockFile(paradox::LockKind::UsersLck, lckFile);
        const auto net = paradox::readLockFile(paradox::LockKind::UsersNet, netFile);
        // Without this the check below could pass for the wrong reason: lockForeignNet also
        // answers false when a file has no stamp to compare.
        ASSERT_TRUE(lck.stamp && net.stamp);
        EXPECT_FALSE(paradox::lockForeignNet(lck, net));
        ++folders;
    }
    EXPECT_EQ(folders, 3);
}

// Every table of the main corpus with the files beside it: no index there makes a finding. (A .PX
// beside an unkeyed table would be an orphan; the corpus has none.)
TEST(FamilyCorpus, TheMainCorpusMakesNoFamilyFinding) {
    // Written out instead of using REQUIRE_FAMILY_CORPUS, because this test reads the main corpus,
    // which has its own folder and its own reason for being absent.
    const auto dir = tavrel_test::corpusDir();
    if (!dir) {
        TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
    }
    int indexes = 0;
    int secondaries = 0;
    for (const tavrel_test::CorpusTable& entry : tavrel_test::readCorpusManifest(*dir)) {
        if (entry.encrypted) {
            continue;  // opened only with its password (corpus_test.cpp); none of them has a .PX
        }
        SCOPED_TRACE(entry.file);
        const std::filesystem::path path = tavrel_test::corpusPath(*dir, entry.file);
        const std::string base = path.stem().string();
        const paradox::Table table = paradox::Table::open(path.string());
        // The files are taken from the folder itself, not from a manifest list, so an index that
        // nobody listed is checked too.
        for (const auto& beside : std::filesystem::directory_iterator(path.parent_path())) {
            const std::string name = beside.path().filename().string();
            if (upperCase(name) == upperCase(base + ".PX")) {
                ++indexes;
                EXPECT_TRUE(table.keyed()) << name << " beside an unkeyed table";
                const paradox::File file(beside.path().string());
                const auto index = paradox::readPrimaryIndex(file, table);
                EXPECT_EQ(index.damage, "") << name;
                // Both table figures come from the header here: the record count through info(),
                // and the block count as the raw word at BlocksInUse, for which the file is read a
                // second time.
                EXPECT_FALSE(paradox::indexOutOfDate(
                    index,
                    {table.info().headerRecordCount, tavrel_test::getU16(tavrel_test::readFile(path.string()),
                                                                         tavrel_test::header::BlocksInUse)}))
                    << name;
            } else if (paradox::isSecondaryIndexOf(name, base)) {
                ++secondaries;
                const paradox::File file(beside.path().string());
                EXPECT_FALSE(paradox::secondaryIndexOutOfDate(paradox::readSecondaryIndex(file),
                                                              table.info().headerRecordCount))
                    << name;
            }
        }
    }
    // Only primary indexes are required to turn up. The number of secondary ones is printed but
    // not asserted, so a corpus without them still passes.
    EXPECT_GT(indexes, 0);
    std::cout << "main corpus: " << indexes << " primary and " << secondaries << " secondary indexes read\n";
}

// ---- Crafted copies of real files

struct RealFiles {
    std::string dir;
    // Gives a fresh buffer on every call, so a test patches its own bytes and the corpus files
    // stay as they are.
    Bytes read(const std::string& file) const {
        return tavrel_test::readFile(tavrel_test::corpusPath(dir, file));
    }
};

// Opens the pair twice, before and after the table's bytes are patched, while the index bytes stay
// the same. The difference between the two answers is therefore due to the removed record alone.
TEST(FamilyCrafted, ARecordRemovedBesideTheOldIndexMakesItOutOfDate) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    // KartA: 120 records in 2 blocks; its index accounts for both.
    Bytes data = real.read("ksmproj/BANK/DATA/KartA.DB");
    const Bytes px = real.read("ksmproj/BANK/DATA/KartA.PX");
    {
        // The baseline: the untouched pair must be sound and current, or the finding further down
        // would prove nothing.
        const paradox::Table table = openBytes(data);
        const auto index = paradox::readPrimaryIndex(paradox::MemoryByteSource(px, "KartA.PX"), table);
        ASSERT_EQ(index.damage, "");
        EXPECT_FALSE(paradox::indexOutOfDate(index, {table.countRecords(), 2}));
    }
    // Remove the last record of the chain's last block, and count it out of the header, as the engine's
    // delete does.
    const std::uint16_t last = tavrel_test::getU16(data, tavrel_test::header::LastBlock);
    // Removing from the last block of the chain, at its end, means that no other record has to
    // move.
    const std::size_t head = tavrel_test::blockOffset(data, last);
    const std::uint16_t recordSize = tavrel_test::getU16(data, 0);
    // The word at head + 4 is the offset of the block's last record from its first, so it stands
    // for value / recordSize + 1 records, and one record size less drops the last one. It is
    // signed because a block with a single record holds 0 and goes below zero when that record
    // leaves.
    tavrel_test::putI16(data, head + 4,
                        static_cast<std::int16_t>(
                            static_cast<std::int16_t>(tavrel_test::getU16(data, head + 4)) - recordSize));
    // 120 less the one removed. The header and the block head have to change together, or the
    // table would contradict itself before its index is even looked at.
    tavrel_test::putU32(data, tavrel_test::header::NumRecords, 119);
    const paradox::Table table = openBytes(data);
    ASSERT_EQ(table.countRecords(), 119u);
    const auto index = paradox::readPrimaryIndex(paradox::MemoryByteSource(px, "KartA.PX"), table);
    // The index file is still well formed; being out of date is a separate finding that is made
    // only from the figures.
    ASSERT_EQ(index.damage, "");
    EXPECT_EQ(index.levelOneRecords, 120u);
    // The block count is still 2, matching the index, so the 119 records against the index's 120
    // are what decides.
    EXPECT_TRUE(paradox::indexOutOfDate(index, {table.countRecords(), 2}));
}

// Fills in the result structures by hand, so the decision is tested without a corpus and runs even
// where the file tests are skipped.
TEST(FamilyCrafted, IndexOutOfDateIsADecisionOverTheFigures) {
    paradox::PrimaryIndex index;
    index.levelOneRecords = 585;
    index.levelOneEntries = 33;
    struct Case {
        const char* what;
        std::uint64_t records;
        std::uint32_t blocks;
        bool outOfDate;
    };
    const Case cases[] = {
        {"current", 585, 33, false},
        {"a record more in the table", 586, 33, true},
        {"a record fewer", 584, 33, true},
        {"the same records in another number of blocks", 585, 34, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paradox::indexOutOfDate(index, {c.records, c.blocks}), c.outOfDate) << c.what;
    }
    // An emptied table keeps block 1 in its chain; its index has no entries and is current.
    const paradox::PrimaryIndex empty;
    EXPECT_FALSE(paradox::indexOutOfDate(empty, {0, 1}));
    // The same single block but one record: the allowance for an emptied table covers only the
    // block count, and 1 record against the index's 0 is still a difference.
    EXPECT_TRUE(paradox::indexOutOfDate(empty, {1, 1}));
    // A damaged index is reported as damaged, not as out of date.
    paradox::PrimaryIndex damaged;
    damaged.damage = "the file type is 8, not 1 (a primary index)";
    // The damaged index holds 0 records and 0 entries, which differ from 585 and 33, so a plain
    // comparison would answer true; the damage has to be looked at before the figures.
    EXPECT_FALSE(paradox::indexOutOfDate(damaged, {585, 33}));
}

TEST(FamilyCrafted, AnIndexThatCannotBeTheTablesIsDamagedWithItsReason) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    // pay: a 2-level index (root 1 names blocks 2 and 3, which name the 301 data blocks).
    const paradox::Table pay =
        paradox::Table::open(tavrel_test::corpusPath(*dir, "ksmproj/BANK/DATA/pay.DB"));
    const Bytes payPx = real.read("ksmproj/BANK/DATA/pay.PX");
    // An entry is 10 bytes here: the key in bytes 0 to 3, then the block number at 4. The cases
    // add this to an entry's offset to overwrite only the block number and leave the key alone.
    const std::size_t tail = tavrel_test::getU16(payPx, 0) - 6;  // the block number after the key
    struct Case {
        const char* what;
        // Changes a private copy of pay's index in place. A std::function is used because some of
        // the lambdas capture `real` or `tail`, which a plain function pointer cannot do.
        std::function<void(Bytes&)> craft;
        // Only a part of the expected message; it is searched for, so text around it may change
        // without breaking the case.
        const char* reason;
    };
    // Two cases need their numbers. Naming block 2 twice counts as a loop because the root's entry
    // 0 names it already, so the walk meets a block it has read. The entry count of a block comes
    // from its last-entry offset: 2040 / 10 + 1 = 205, one more than the 204 that fit.
    const Case cases[] = {
        {"a secondary index in its place", [&](Bytes& px) { px = real.read("ksmproj/BANK/DATA/pay.XG0"); },
         "the file type is 8, not 1"},
        {"a root block out of range", [](Bytes& px) { tavrel_test::putU16(px, 0x1E, 9); },
         "the root block is 9, but the index holds 3 blocks"},
        {"no root block", [](Bytes& px) { tavrel_test::putU16(px, 0x1E, 0); }, "the root block is 0"},
        {"more levels than blocks", [](Bytes& px) { tavrel_test::putU8(px, 0x20, 4); },
         "the index claims 4 levels, but holds 3 blocks"},
        {"the root names itself", [&](Bytes& px) { putShort(px, entryOffset(px, 1, 1) + tail, 1); },
         "the index loops: index block 1 names block 1, which the walk has already read"},
        {"the root names one block twice", [&](Bytes& px) { putShort(px, entryOffset(px, 1, 1) + tail, 2); },
         "the index loops: index block 1 names block 2"},
        {"an upper entry naming a block past the file",
         [&](Bytes& px) { putShort(px, entryOffset(px, 1, 0) + tail, 7); },
         "index block 1 names block 7, but the index holds 3 blocks"},
        {"an upper entry naming block 0", [&](Bytes& px) { putShort(px, entryOffset(px, 1, 0) + tail, 0); },
         "index block 1 names block 0"},
        {"a level-1 entry naming a block the table does not have",
         [&](Bytes& px) { putShort(px, entryOffset(px, 3, 0) + tail, 302); },
         "a level-1 entry of index block 3 names data block 302, but the table holds 301 blocks"},
        {"a level-1 entry naming block 0", [&](Bytes& px) { putShort(px, entryOffset(px, 2, 5) + tail, 0); },
         "names data block 0"},
        {"a record size that is not the key's + 6", [](Bytes& px) { tavrel_test::putU16(px, 0, 12); },
         "the record size is 12 bytes, but the key takes 4 + 6"},
        {"another number of key fields", [](Bytes& px) { tavrel_test::putU16(px, 0x21, 2); },
         "the index holds 2 key fields, but the table's key has 1"},
        {"a block claiming more entries than fit",
         [](Bytes& px) { tavrel_test::putI16(px, tavrel_test::blockOffset(px, 2) + 4, 2040); },
         "block 2 claims 205 records, but only 204 fit in it"},
        {"a file cut inside its header", [](Bytes& px) { px.resize(60); }, "too short"},
        {"a file cut inside its last block", [](Bytes& px) { px.resize(px.size() - 1024); },
         "the file ends inside the records of block 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the real bytes for every case, so one patch cannot hide or cause the finding
        // of the next.
        Bytes px = payPx;
        c.craft(px);
        const auto index = paradox::readPrimaryIndex(paradox::MemoryByteSource(px, "pay.PX"), pay);
        EXPECT_TRUE(index.damaged());
        EXPECT_NE(index.damage.find(c.reason), std::string::npos) << index.damage;
        // No partial sum is left behind, even where a single entry of the last index block is
        // wrong: a caller cannot take the records counted so far for the index's figure.
        EXPECT_EQ(index.levelOneRecords, 0u);
        // These are the real table's own figures. The damage is the one finding; the zeroed counts
        // must not add a second.
        EXPECT_FALSE(paradox::indexOutOfDate(index, {9094, 301}));
    }
    // The real file itself is sound.
    const auto sound = paradox::readPrimaryIndex(paradox::MemoryByteSource(payPx, "pay.PX"), pay);
    // Shows that the cases above fail because of their patches, and not because the unpatched
    // index is already refused.
    EXPECT_EQ(sound.damage, "");
    EXPECT_EQ(sound.levelOneRecords, 9094u);
}

// Reads one index twice: on its own, where there is no table to hold it against, and then beside a
// table without a key, where the comparison with the table must refuse it.
TEST(FamilyCrafted, AnOrphanIndexGivesItsRecordCount) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    // Valut's index beside a table that lost its key: read on its own, it still counts its records.
    const auto orphan = paradox::readOrphanIndex(
        paradox::MemoryByteSource(real.read("ksmproj/BANK/DATA/Valut.PX"), "Valut.PX"));
    EXPECT_EQ(orphan.damage, "");
    EXPECT_EQ(orphan.levelOneRecords, 8232u);
    // Against an unkeyed table the key field count cannot match.
    const paradox::Table conf =
        paradox::Table::open(tavrel_test::corpusPath(*dir, "ksmproj/BANK/DATA/Conf.DB"));
    // The next check needs a table with no key fields; if the corpus file ever had a key, the
    // expected message would be a different one.
    ASSERT_FALSE(conf.keyed());
    const auto against = paradox::readPrimaryIndex(
        paradox::MemoryByteSource(real.read("ksmproj/BANK/DATA/Valut.PX"), "Valut.PX"), conf);
    EXPECT_NE(against.damage.find("the table's key has 0"), std::string::npos) << against.damage;
}

TEST(FamilyCrafted, OnlyAMaintainedSecondaryIndexWithAnotherRecordCountIsOutOfDate) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    // One real file serves all the cases. Only its type byte and record count are overwritten, so
    // everything else the reader looks at stays valid.
    const Bytes xg0 = real.read("ksmproj/BANK/DATA/Kart.XG0");  // type 8, 585 records as its table
    struct Case {
        std::uint8_t fileType;
        std::uint32_t records;
        bool outOfDate;
    };
    // Each case is held against a table of 585 records. Types 5 and 8 are compared, so one record
    // more or fewer is enough. Types 3, 6 and 7 are not: even 6 records against 585 makes no
    // finding.
    const Case cases[] = {{8, 585, false}, {8, 584, true},  {8, 586, true},  {5, 585, false},
                          {5, 0, true},    {6, 584, false}, {3, 584, false}, {7, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.fileType) + ", " + std::to_string(c.records) + " records");
        Bytes bytes = xg0;
        tavrel_test::putU8(bytes, 4, c.fileType);
        tavrel_test::putU32(bytes, 6, c.records);
        const auto index = paradox::readSecondaryIndex(paradox::MemoryByteSource(bytes, "Kart.XG0"));
        EXPECT_EQ(index.fileType, c.fileType);
        EXPECT_EQ(index.records, c.records);
        // The table's count is fixed at 585 while the index's stored count varies, so the expected
        // answer can be read straight from the case.
        EXPECT_EQ(paradox::secondaryIndexOutOfDate(index, 585), c.outOfDate);
    }
}

TEST(FamilyNames, SecondaryIndexAndLockFileNamesMatchInAnyCase) {
    struct Case {
        const char* name;
        const char* table;
        bool secondary;
    };
    // The base name must match in full ("Karte" is not "Kart"), and the extension is X with
    // exactly two characters after it: two digits, hexadecimal ones included ("x0a"), or G and a
    // digit. "X0" is too short, "XGG0" too long, "X0G" has the G in the wrong place, and ".bak"
    // means the name does not end there. Folders with either kind of slash are ignored.
    const Case cases[] = {
        {"Kart.XG0", "Kart", true},
        {"kart.xg4", "KART", true},
        {"dir/KART.Xg1", "kart", true},
        {"C:\\Data\\ValutC.X03", "ValutC", true},
        {"T.x0a", "t", true},
        {"Kart.YG0", "Kart", false},
        {"Kart.PX", "Kart", false},
        {"Kart.X0", "Kart", false},
        {"Kart.X0G", "Kart", false},
        {"Karte.XG0", "Kart", false},
        {"Kart.XG0.bak", "Kart", false},
        {"Kart.XGG0", "Kart", false},
        {"Kart", "Kart", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paradox::isSecondaryIndexOf(c.name, c.table), c.secondary) << c.name << " of " << c.table;
    }
    EXPECT_EQ(paradox::lockKindOf("pdoxusrs.lck"), paradox::LockKind::UsersLck);
    EXPECT_EQ(paradox::lockKindOf("D:\\Data\\Pdoxusrs.Net"), paradox::LockKind::UsersNet);
    EXPECT_EQ(paradox::lockKindOf("/data/paradox.LCK"), paradox::LockKind::ParadoxLck);
    // The last part of the path must be the whole lock file name: neither something after it nor,
    // in the next check, a letter before it is accepted.
    EXPECT_EQ(paradox::lockKindOf("PDOXUSRS.LCK.old"), std::nullopt);
    EXPECT_EQ(paradox::lockKindOf("XPARADOX.LCK"), std::nullopt);
}

// ---- The builder's primary index, read back

TEST(BuilderIndex, TheBuiltIndexAccountsForEveryBlockAndRecord) {
    using tavrel_test::TableSpec;
    // `shape` alters a spec already filled with a Long key and a name field; `levels` and
    // `entries` are what the built index must then report.
    struct Case {
        const char* what;
        std::function<void(TableSpec&)> shape;
        std::uint8_t levels;
        std::uint32_t entries;
    };
    const auto records = [](TableSpec& spec, int count) {
        for (int i = 1; i <= count; ++i) {
            spec.records.push_back({i, "name " + std::to_string(i)});
        }
    };
    // The entry count follows from the blocks: 30 records at 10 a block make 3. A Long key's entry
    // takes 4 + 6 = 10 bytes, and 450 of them outgrow one index block, so a root is needed above.
    // With a 255-byte key an entry takes 261 bytes; so few fit in a block that 60 entries already
    // need a third level.
    const Case cases[] = {
        {"one block", [&](TableSpec& spec) { records(spec, 20); }, 1, 1},
        {"an emptied table", [](TableSpec& spec) { spec.blockRecordCounts = {0}; }, 0, 0},
        {"a chain out of file order",
         [&](TableSpec& spec) {
             records(spec, 30);
             spec.recordsPerBlock = 10;
             // The chain runs through blocks 2, 3 and 1, so a reader or builder that took file
             // order for key order would go wrong here.
             spec.chainOrder = {2, 3, 1};
         },
         1, 3},
        {"two levels",
         [&](TableSpec& spec) {
             records(spec, 450);
             spec.recordsPerBlock = 1;
         },
         2, 450},
        {"three levels with a wide key",
         [&](TableSpec& spec) {
             spec.fields = {tavrel_test::alphaField("Key", 255), tavrel_test::alphaField("Name", 20)};
             // Starting at 100 keeps the numbers at three digits, so the text keys "key 100" to
             // "key 159" sort in the order they are added; from 0, "key 10" would sort before "key
             // 2".
             for (int i = 0; i < 60; ++i) {
                 spec.records.push_back({"key " + std::to_string(100 + i), "x"});
             }
             spec.recordsPerBlock = 1;
         },
         3, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableSpec spec;
        spec.keyFields = 1;
        spec.fields = {tavrel_test::longField("Id"), tavrel_test::alphaField("Name", 20)};
        c.shape(spec);
        // The table and its index are built separately from the same spec, so the spec must not
        // change between the two calls.
        const paradox::Table table = openBytes(tavrel_test::buildTable(spec));
        const auto index = paradox::readPrimaryIndex(
            paradox::MemoryByteSource(tavrel_test::buildPrimaryIndex(spec), "built.PX"), table);
        EXPECT_EQ(index.damage, "");
        EXPECT_EQ(index.levels, c.levels);
        EXPECT_EQ(index.levelOneEntries, c.entries);
        EXPECT_EQ(index.levelOneRecords, spec.records.size());
        // The emptied table has no index entries but still one block in its chain, so its block
        // count is raised from 0 to 1; in the other cases entries and blocks are equal.
        EXPECT_FALSE(paradox::indexOutOfDate(
            index, {table.countRecords(), static_cast<std::uint32_t>(std::max<std::size_t>(1, c.entries))}));
    }
    tavrel_test::TableSpec unkeyed;
    // keyFields is left at its default here, unlike in the cases above, and the builder must
    // refuse to make an index without a key.
    unkeyed.fields = {tavrel_test::longField("Id")};
    EXPECT_THROW(tavrel_test::buildPrimaryIndex(unkeyed), std::invalid_argument);
}

// ---- Lock files of other sizes and shapes

TEST(LockFiles, ANetFileFromAnotherFolderIsForeign) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    const Bytes lckBytes = real.read("servicoscontabeis/PDOXUSRS.LCK");
    // parseLockFile takes the bytes at hand and the size of the whole file as separate arguments;
    // here the file is read in full, so the two agree.
    const auto lck = paradox::parseLockFile(paradox::LockKind::UsersLck, lckBytes, lckBytes.size());
    const Bytes own = real.read("servicoscontabeis/PDOXUSRS.NET");
    const Bytes other = real.read("locadoracd/Pdoxusrs.net");
    const auto ownNet = paradox::parseLockFile(paradox::LockKind::UsersNet, own, own.size());
    const auto otherNet = paradox::parseLockFile(paradox::LockKind::UsersNet, other, other.size());
    EXPECT_FALSE(paradox::lockForeignNet(lck, ownNet));
    EXPECT_TRUE(paradox::lockForeignNet(lck, otherNet));
    // The stamps are compared, nothing else: the other folder's users do not matter.
    Bytes restamped = other;
    // Bytes 8 to 11 of a net file are its stamp. Copying just these four turns the foreign file
    // into a matching one, though its users and the rest still come from the other folder.
    std::copy(own.begin() + 8, own.begin() + 12, restamped.begin() + 8);
    EXPECT_FALSE(paradox::lockForeignNet(
        lck, paradox::parseLockFile(paradox::LockKind::UsersNet, restamped, restamped.size())));
    // A file whose layout is unknown has no stamp to compare.
    Bytes cut = other;
    // One byte short is enough to make the layout unknown. The bytes at 8 to 11 are still the
    // foreign stamp, so the answer below is false because the stamp is not reported, not because
    // it matches.
    cut.pop_back();
    EXPECT_FALSE(
        paradox::lockForeignNet(lck, paradox::parseLockFile(paradox::LockKind::UsersNet, cut, cut.size())));
    // The arguments' kinds are checked: two lock files are not a lock file and a net file.
    EXPECT_FALSE(paradox::lockForeignNet(otherNet, lck));
}

TEST(LockFiles, AFileOfAnotherSizeOrShapeHasAnUnknownLayout) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    struct Kind {
        paradox::LockKind kind;
        const char* file;
    };
    const Kind kinds[] = {{paradox::LockKind::ParadoxLck, "ksmproj/PARADOX.LCK"},
                          {paradox::LockKind::UsersLck, "ksmproj/PDOXUSRS.LCK"},
                          {paradox::LockKind::UsersNet, "ksmproj/PDOXUSRS.NET"}};
    for (const Kind& k : kinds) {
        const Bytes whole = real.read(k.file);
        // The cuts lie on and beside the edges of the layouts: 0x10D and 0x111 are the start and
        // end of the four-byte stamp in PDOXUSRS.LCK, and 0x7FF, 0x800 and 0x801 surround 2 KiB.
        // The full size comes last, so the known layout is also reached for every kind.
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{109}, std::size_t{110},
              std::size_t{111}, std::size_t{0x10D}, std::size_t{0x111}, std::size_t{0x7FF},
              std::size_t{0x800}, std::size_t{0x801}, std::size_t{13029}, whole.size() - 1, whole.size()}) {
            // The list is shared by files of different lengths, and a cut longer than the file
            // would take an iterator past its end.
            if (size > whole.size()) {
                continue;
            }
            SCOPED_TRACE(std::string(k.file) + " cut to " + std::to_string(size) + " bytes");
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const paradox::LockFile lock =
                paradox::readLockFile(k.kind, paradox::MemoryByteSource(cut, k.file));
            // The size is reported even when the layout is not known, so a caller can still say
            // what it found.
            EXPECT_EQ(lock.size, size);
            // Known only at the size its kind has (PDOXUSRS.LCK: any whole number of KiB from 2 on).
            const bool known =
                size == whole.size() || (k.kind == paradox::LockKind::UsersLck && size == 0x800);
            EXPECT_EQ(lock.layoutKnown, known);
            // An unknown layout must leave the fields empty, not filled as far as the bytes
            // happened to reach.
            if (!known) {
                EXPECT_FALSE(lock.stamp.has_value());
                EXPECT_TRUE(lock.netDir.empty() && lock.tables.empty() && lock.users.empty());
            }
        }
        // The right size with the wrong first words.
        Bytes other = whole;
        // Flipping all bits of the byte changes it whatever its value was, so the alteration works
        // for all three files.
        other[0] ^= 0xFF;
        other[0x0E] = 'x';  // a user slot of the net file, to show the words are not all it checks there
        const paradox::LockFile lock = paradox::parseLockFile(k.kind, other, other.size());
        // The two .LCK kinds refuse a file whose first byte differs. The net file is still read,
        // since its layout is not recognised by that byte.
        EXPECT_EQ(lock.layoutKnown, k.kind == paradox::LockKind::UsersNet) << k.file;
    }
}

TEST(LockFiles, FieldsThatFillTheirRoomAreReadWithinIt) {
    REQUIRE_FAMILY_CORPUS(dir);
    const RealFiles real{*dir};
    Bytes lck = real.read("projectregister/banco/PDOXUSRS.LCK");
    // A net directory without its NUL before the stamp: the layout is not the one known.
    Bytes noNul = lck;
    // The directory's room runs from 0x6E up to, but not including, 0x10D, where the stamp begins.
    // Filling all 159 bytes leaves no place for the closing NUL.
    std::fill(noNul.begin() + 0x6E, noNul.begin() + 0x10D, 'A');
    EXPECT_FALSE(paradox::parseLockFile(paradox::LockKind::UsersLck, noNul, noNul.size()).layoutKnown);
    // One byte short of that, it is read whole.
    noNul[0x10C] = 0;
    const auto longDir = paradox::parseLockFile(paradox::LockKind::UsersLck, noNul, noNul.size());
    EXPECT_TRUE(longDir.layoutKnown);
    // 158 letters: the NUL now takes the last byte of the room, at 0x10C, which makes this the
    // longest directory that can be read.
    EXPECT_EQ(longDir.netDir, std::string(0x10C - 0x6E, 'A'));
    // A table list that fills its 1 KiB: 50 names of 14 letters without a NUL, then the session blocks.
    for (std::size_t at = 0x40C; at + 14 <= 0x800; at += 20) {
        // Writes only the 14 letters and leaves the other 6 bytes of the 20-byte slot alone. The
        // slots start at 1036, so the 50th is at 1036 + 49 * 20 = 2016 and ends its name at 2030,
        // inside the first 2 KiB.
        std::fill(lck.begin() + static_cast<std::ptrdiff_t>(at),
                  lck.begin() + static_cast<std::ptrdiff_t>(at + 14), 'T');
    }
    const auto full = paradox::parseLockFile(paradox::LockKind::UsersLck, lck, lck.size());
    ASSERT_TRUE(full.layoutKnown);
    EXPECT_EQ(full.tables.size(), 50u);
    EXPECT_EQ(full.tables.back(), std::string(14, 'T'));

    // A net file whose every slot is used by a name of 15 letters.
    Bytes net = real.read("locadoracd/Pdoxusrs.net");
    // The slots are 34 bytes each from 0x0E on, so the last begins at 14 + 299 * 34 = 10180. Only
    // the 15 bytes of the name are overwritten in each.
    for (std::size_t slot = 0; slot < 300; ++slot) {
        std::fill_n(net.begin() + static_cast<std::ptrdiff_t>(0x0E + slot * 34), 15, 'U');
    }
    const auto users = paradox::parseLockFile(paradox::LockKind::UsersNet, net, net.size());
    ASSERT_TRUE(users.layoutKnown);
    EXPECT_EQ(users.users.size(), 300u);
    EXPECT_EQ(users.users.front(), std::string(15, 'U'));
    // The serial is still the file's own, so filling every user slot neither overwrote it nor
    // shifted where it is read.
    EXPECT_EQ(users.serial, "1-001");
    // A head shorter than promised, or longer than the file, is not parsed.
    EXPECT_FALSE(paradox::parseLockFile(paradox::LockKind::UsersNet, std::span(net).first(13029), net.size())
                     .layoutKnown);
    // All the bytes are there, but the stated file size is one short: the size is checked for
    // itself and not taken from the length of the buffer.
    EXPECT_FALSE(paradox::parseLockFile(paradox::LockKind::UsersNet, net, net.size() - 1).layoutKnown);
}

}  // namespace
}  // namespace engine_test
