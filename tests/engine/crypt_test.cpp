// Password checksum and block scrambling of protected tables, checked on known values, on round trips
// and on the public protected tables of the corpus.
#include "engine/crypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "file_io.h"
#include "skip_or_fail.h"
#include "test_env.h"

#ifdef TAVREL_HAVE_PXLIB
// pxlib exports its checksum routine without declaring it in its header. It writes the password into a
// 256-byte buffer, so it is only asked about passwords of up to 256 bytes.
extern "C" long px_passwd_checksum(const char* password);
#endif

namespace {

using namespace paradox;

using tavrel_test::Bytes;
using tavrel_test::readFile;

std::uint16_t u16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

std::uint32_t u32(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(u16(bytes, offset)) | static_cast<std::uint32_t>(u16(bytes, offset + 2))
                                                                << 16;
}

Bytes randomBytes(std::mt19937& rng, std::size_t size) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(rng));
    }
    return bytes;
}

std::string repeatAlphabet(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

// ---- checksum ----

TEST(PasswordChecksum, KnownValues) {
    struct Case {
        std::string password;
        std::uint32_t checksum;
    };
    // "123" is the password of the public protected samples, whose headers store 0x0A25E09A. The other
    // values were computed independently and agree with pxlib's routine.
    const Case cases[] = {
        {"123", 0x0A25E09Au},
        {"a", 0x35FFEEABu},
        {repeatAlphabet(15), 0x5B31E8E6u},
        {repeatAlphabet(31), 0x7609FAEEu},
        {repeatAlphabet(100), 0xF2DBFFEAu},
        {repeatAlphabet(255), 0x7471FFFCu},
        {repeatAlphabet(256), 0x1071FFFCu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypt::passwordChecksum(c.password), c.checksum)
            << "password of length " << c.password.size();
    }
}

TEST(PasswordChecksum, EmptyMeansUnprotectedAndCaseMatters) {
    EXPECT_EQ(crypt::passwordChecksum(""), 0u);
    EXPECT_NE(crypt::passwordChecksum("secret"), crypt::passwordChecksum("SECRET"));
    EXPECT_NE(crypt::passwordChecksum("123"), crypt::passwordChecksum("1234"));
    // Bytes above 0x7F (an ANSI "ü") and NUL bytes inside the password count like any other byte.
    EXPECT_NE(crypt::passwordChecksum("Gr\xFC\xDF"
                                      "e"),
              crypt::passwordChecksum("Grue"));
    EXPECT_NE(crypt::passwordChecksum(std::string("a\0b", 3)),
              crypt::passwordChecksum(std::string("a\0c", 3)));
}

TEST(PasswordChecksum, OnlyTheFirst256BytesCount) {
    const std::string base = repeatAlphabet(256);
    EXPECT_EQ(crypt::passwordChecksum(base + "x"), crypt::passwordChecksum(base));
    EXPECT_EQ(crypt::passwordChecksum(base + repeatAlphabet(1000)), crypt::passwordChecksum(base));
    EXPECT_NE(crypt::passwordChecksum(base.substr(0, 255) + "#"), crypt::passwordChecksum(base));
}

TEST(PasswordChecksum, HighHalfOfZeroIsStoredAsOne) {
    // " ##" folds its high half to 0, which is stored as 1 so that no password can look like "not
    // protected"; "\xF7\xDD" genuinely folds to 1. Both agree with pxlib.
    EXPECT_EQ(crypt::passwordChecksum(" ##"), 0x00011BC2u);
    EXPECT_EQ(crypt::passwordChecksum("\xF7\xDD"), 0x0001805Au);
}

#ifdef TAVREL_HAVE_PXLIB
TEST(PasswordChecksum, AgreesWithPxlibOnRandomPasswords) {
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> length(1, 256);
    std::uniform_int_distribution<int> byte(1, 255);  // pxlib takes a C string
    for (int round = 0; round < 2000; ++round) {
        std::string password(static_cast<std::size_t>(length(rng)), ' ');
        for (char& c : password) {
            c = static_cast<char>(byte(rng));
        }
        const auto expected = static_cast<std::uint32_t>(px_passwd_checksum(password.c_str()));
        ASSERT_EQ(crypt::passwordChecksum(password), expected) << "length " << password.size();
    }
}
#endif

// ---- chunks and blocks ----

TEST(ChunkCipher, DecryptUndoesEncryptForEveryKeyPart) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const Bytes plain = randomBytes(rng, crypt::kChunkSize);
        const Bytes k = randomBytes(rng, 4);
        const crypt::ChunkKey key{k[0], k[1], k[2], k[3]};
        std::array<std::uint8_t, crypt::kChunkSize> scrambled{};
        std::array<std::uint8_t, crypt::kChunkSize> back{};
        crypt::encryptChunk(crypt::ConstChunk(plain.data(), crypt::kChunkSize), scrambled, key);
        crypt::decryptChunk(scrambled, back, key);
        ASSERT_TRUE(std::equal(back.begin(), back.end(), plain.begin()));
        ASSERT_FALSE(std::equal(scrambled.begin(), scrambled.end(), plain.begin()));

        // Each of the four key bytes matters: changing one of them no longer gives the plain chunk.
        for (int part = 0; part < 4; ++part) {
            crypt::ChunkKey other = key;
            std::uint8_t* field[] = {&other.a, &other.b, &other.c, &other.d};
            *field[part] = static_cast<std::uint8_t>(*field[part] + 1);
            crypt::decryptChunk(scrambled, back, other);
            ASSERT_FALSE(std::equal(back.begin(), back.end(), plain.begin())) << "key part " << part;
        }
    }
}

TEST(BlockCipher, RoundTripsForEveryBlockSizeAndDependsOnTheBlockNumber) {
    std::mt19937 rng(11);
    const std::uint32_t checksum = crypt::passwordChecksum("123");
    for (std::size_t kib : {1u, 2u, 3u, 4u, 8u, 16u, 32u}) {
        const Bytes plain = randomBytes(rng, kib * 1024);
        for (std::uint32_t number : {1u, 2u, 255u, 256u, 65535u}) {
            Bytes block = plain;
            crypt::encryptDbBlock(block, checksum, number);
            EXPECT_NE(block, plain);
            Bytes wrongPlace = block;
            crypt::decryptDbBlock(wrongPlace, checksum, number + 1);
            EXPECT_NE(wrongPlace, plain) << kib << " KiB, block " << number;
            crypt::decryptDbBlock(block, checksum, number);
            EXPECT_EQ(block, plain) << kib << " KiB, block " << number;
        }
        // Two chunks with equal plain text scramble differently: the chunk index is part of the key.
        Bytes zeros(kib * 1024, 0);
        crypt::encryptDbBlock(zeros, checksum, 1);
        EXPECT_FALSE(
            std::equal(zeros.begin(), zeros.begin() + 256, zeros.begin() + 256, zeros.begin() + 512));
    }
    Bytes mb = randomBytes(rng, 4096);
    const Bytes mbPlain = mb;
    crypt::encryptMb(mb, checksum);
    EXPECT_NE(mb, mbPlain);
    crypt::decryptMb(mb, checksum);
    EXPECT_EQ(mb, mbPlain);
}

TEST(BlockCipher, RefusesPartialChunks) {
    for (std::size_t size : {1u, 255u, 257u, 2047u, 2049u}) {
        Bytes block(size, 0x5A);
        EXPECT_THROW(crypt::decryptDbBlock(block, 0x0A25E09A, 1), std::invalid_argument) << size;
        EXPECT_THROW(crypt::encryptDbBlock(block, 0x0A25E09A, 1), std::invalid_argument) << size;
        EXPECT_THROW(crypt::decryptMb(block, 0x0A25E09A), std::invalid_argument) << size;
        EXPECT_EQ(block, Bytes(size, 0x5A)) << "left untouched";
    }
}

// ---- the public protected tables ----

std::string alpha(const Bytes& bytes, std::size_t offset, std::size_t width) {
    std::string text;
    for (std::size_t i = offset; i < offset + width && bytes.at(i) != 0; ++i) {
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

struct CorpusTable {
    const char* file;
    std::uint16_t recordSize;
    std::uint32_t records;
    bool checksumInDataHeader;  // version >= 4.0: 0xFF00FF00 at 0x25, the checksum at 0x5C
};

// The three protected tables; figures as listed in the corpus manifest.
const CorpusTable kCorpusTables[] = {
    {"encrypted.db", 34, 4, true},       // 5.x: Id (+), Text (A30)
    {"encrypted35.db", 38, 2, false},    // 3.5: A (N), B (A30)
    {"encryptedmemo.db", 250, 2, true},  // 4.x: TEXT (M250)
};

class ProtectedCorpus : public testing::Test {
  protected:
    void SetUp() override {
        const auto dir = tavrel_test::corpusDir();
        if (!dir) {
            TAVREL_SKIP_OR_FAIL(tavrel_test::noCorpusReason());
        }
        dir_ = std::filesystem::path(*dir) / "paradoxdriver" / "encrypt";
    }

    Bytes table(const char* name) const { return readFile((dir_ / name).string()); }

    // Block 1 of the table, decrypted with `checksum` as if it were block `number`.
    static Bytes firstBlock(const Bytes& file, std::uint32_t checksum, std::uint32_t number = 1) {
        const std::size_t headerSize = u16(file, 0x02);
        const std::size_t blockSize = file.at(0x05) * std::size_t{1024};
        if (headerSize + blockSize > file.size()) {
            throw std::runtime_error("the file ends inside its first block");
        }
        Bytes bytes(file.begin() + static_cast<std::ptrdiff_t>(headerSize),
                    file.begin() + static_cast<std::ptrdiff_t>(headerSize + blockSize));
        crypt::decryptDbBlock(bytes, checksum, number);
        return bytes;
    }

    std::filesystem::path dir_;
};

TEST_F(ProtectedCorpus, HeadersStoreTheChecksumOf123AtThePlaceForTheirVersion) {
    const std::uint32_t expected = crypt::passwordChecksum("123");
    for (const auto& t : kCorpusTables) {
        const Bytes file = table(t.file);
        if (t.checksumInDataHeader) {
            EXPECT_EQ(u32(file, crypt::kChecksumOffsetOld), crypt::kChecksumElsewhere) << t.file;
            EXPECT_EQ(u32(file, crypt::kChecksumOffsetNew), expected) << t.file;
        } else {
            EXPECT_EQ(u32(file, crypt::kChecksumOffsetOld), expected) << t.file;
        }
    }
}

TEST_F(ProtectedCorpus, FirstBlockDecryptsToAConsistentBlockHeaderAndZeroLeftovers) {
    const std::uint32_t checksum = crypt::passwordChecksum("123");
    for (const auto& t : kCorpusTables) {
        const Bytes file = table(t.file);
        ASSERT_EQ(u16(file, 0x00), t.recordSize) << t.file;
        ASSERT_EQ(u32(file, 0x06), t.records) << t.file;
        const Bytes plain = firstBlock(file, checksum);
        EXPECT_EQ(u16(plain, 0), 0u) << t.file << ": next";
        EXPECT_EQ(u16(plain, 2), 0u) << t.file << ": prev";
        EXPECT_EQ(static_cast<std::int16_t>(u16(plain, 4)), static_cast<int>((t.records - 1) * t.recordSize))
            << t.file << ": addDataSize";
        // Everything behind the last record was zero before it was scrambled.
        const auto used = static_cast<std::ptrdiff_t>(6 + t.records * t.recordSize);
        EXPECT_TRUE(std::all_of(plain.begin() + used, plain.end(), [](std::uint8_t b) { return b == 0; }))
            << t.file;

        // The same bytes decrypted as block 2, or with another password's key, give no such header.
        for (const Bytes& noise :
             {firstBlock(file, checksum, 2), firstBlock(file, crypt::passwordChecksum("124"))}) {
            const bool plausible =
                u16(noise, 0) == 0 && u16(noise, 2) == 0 && u16(noise, 4) == (t.records - 1) * t.recordSize;
            EXPECT_FALSE(plausible) << t.file;
        }
    }
}

TEST_F(ProtectedCorpus, RecordsReadAsExpected) {
    const std::uint32_t checksum = crypt::passwordChecksum("123");

    // encrypted.db: Id (auto-increment, 4 bytes) 1..4 and Text (Alpha 30).
    const Bytes values = firstBlock(table("encrypted.db"), checksum);
    const char* texts[] = {"Value 1", "Value 2", "Value 3", "Last one"};
    for (std::size_t r = 0; r < 4; ++r) {
        const std::size_t rec = 6 + r * 34;
        EXPECT_EQ(u32(Bytes{values[rec + 3], values[rec + 2], values[rec + 1], values[rec]}, 0),
                  0x80000001u + r);
        EXPECT_EQ(alpha(values, rec + 4, 30), texts[r]);
    }

    // encrypted35.db: A (Number) 1.0 and 2.0, B (Alpha 30).
    const Bytes tests = firstBlock(table("encrypted35.db"), checksum);
    const Bytes one{0xBF, 0xF0, 0, 0, 0, 0, 0, 0};  // 1.0, big-endian with the sign bit flipped
    const Bytes two{0xC0, 0x00, 0, 0, 0, 0, 0, 0};  // 2.0
    EXPECT_EQ(Bytes(tests.begin() + 6, tests.begin() + 14), one);
    EXPECT_EQ(alpha(tests, 6 + 8, 30), "Test 1");
    EXPECT_EQ(Bytes(tests.begin() + 44, tests.begin() + 52), two);
    EXPECT_EQ(alpha(tests, 44 + 8, 30), "Test2");

    // encryptedmemo.db: one Memo field, a 240-byte leader then the 10-byte descriptor.
    const Bytes memos = firstBlock(table("encryptedmemo.db"), checksum);
    EXPECT_EQ(alpha(memos, 6, 27), " The PARADOX File Structure");
}

TEST_F(ProtectedCorpus, MemoFileDecryptsToItsHeaderAndTheBlobTheRecordNames) {
    const std::uint32_t checksum = crypt::passwordChecksum("123");
    const Bytes memos = firstBlock(table("encryptedmemo.db"), checksum);
    const std::size_t descriptor = 6 + 240;
    const std::uint32_t ref = u32(memos, descriptor);
    const std::uint32_t length = u32(memos, descriptor + 4);
    ASSERT_EQ(ref & 0xFF, 0xFFu) << "a single-BLOb block";
    EXPECT_EQ(length, 55855u);

    Bytes mb = table("encryptedmemo.mb");
    const std::size_t offset = ref & 0xFFFFFF00u;
    ASSERT_LE(offset + 4096, mb.size());
    std::span<std::uint8_t> head(mb.data(), 4096);
    crypt::decryptMb(head, checksum);
    EXPECT_EQ(mb[0], 0) << "header block type";
    EXPECT_EQ(u16(mb, 1), 1u) << "header block size in 4 KiB units";

    std::span<std::uint8_t> single(mb.data() + offset, 4096);
    crypt::decryptMb(single, checksum);
    EXPECT_EQ(single[0], 2) << "single-BLOb block type";
    EXPECT_EQ(u32(mb, offset + 3), length);
    // The BLOb starts with the text the record's leader copies.
    EXPECT_TRUE(std::equal(memos.begin() + 6, memos.begin() + 6 + 240,
                           mb.begin() + static_cast<std::ptrdiff_t>(offset + 9)));
}

TEST(Wipe, ClearsTheWholeBuffer) {
    std::string secret(40, 'x');
    secret.resize(5);  // leaves old bytes behind the new end
    const char* data = secret.data();
    const std::size_t capacity = secret.capacity();
    paradox::wipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), data) << "wiped in place";
    EXPECT_TRUE(std::all_of(data, data + capacity, [](char c) { return c == 0; }));
}

}  // namespace
