// Reading the fixed header of an index file.
#include "engine/index_header.h"

#include <array>
#include <string>

#include "engine/byte_order.h"
#include "engine/error.h"
#include "engine/layout.h"

namespace paradox {

namespace {

// Reads an index file's fixed header in one go, checks it and decodes it into an IndexHeader. A
// second, four-byte read follows only when the password checksum lies further on, in the data
// header. A failed check throws, so the caller never gets a half-filled result.
inline constexpr layout::Pos kRootBlock{0x1E, 2};
inline constexpr layout::Pos kLevels{0x20, 1};

}  // namespace

IndexHeader readIndexHeader(const ByteSource& source) {
    const std::uint64_t fileSize = source.size();
    // Checked before the read, so a short file is reported as TooShort and not as a failed read.
    if (fileSize < layout::kFixedHeaderEnd) {
        throw Error(Errc::TooShort, source.name(),
                    "the file is too short to be a Paradox index (" + std::to_string(fileSize) + " bytes)");
    }
    std::array<std::uint8_t, layout::kFixedHeaderEnd> bytes{};
    source.readAt(0, bytes);

    IndexHeader header;
    header.fileType = bytes[layout::kFileType.offset];
    if (header.fileType > layout::kLastIndexFileType) {
        throw Error(Errc::NotATable, source.name(),
                    "not a Paradox file (file type " + std::to_string(header.fileType) + ")");
    }
    const std::uint8_t blockSizeCode = bytes[layout::kBlockSizeCode.offset];
    if (blockSizeCode == 0 || blockSizeCode > layout::kMaxBlockSizeCode) {
        throw Error(Errc::BadBlockSize, source.name(),
                    "block size code " + std::to_string(blockSizeCode) + " is outside 1 to 32 (KiB)");
    }
    // The code counts KiB: 4 gives 4096 bytes, and the highest, 32, gives 32768.
    header.blockSize = blockSizeCode * 1024u;
    header.recordSize = u16le(bytes, layout::kRecordSize.offset);
    header.headerSize = u16le(bytes, layout::kHeaderSize.offset);
    header.records = u32le(bytes, layout::kNumRecords.offset);
    // The root block and the levels are passed on as found, not checked against the file or each
    // other.
    header.rootBlock = u16le(bytes, kRootBlock.offset);
    header.levels = bytes[kLevels.offset];
    header.fieldCount = u16le(bytes, layout::kNumFields.offset);
    header.encryption = u32le(bytes, layout::kEncryption1.offset);
    if (header.headerSize < layout::kFixedHeaderEnd || header.headerSize > fileSize) {
        throw Error(Errc::TooShort, source.name(),
                    "the header size " + std::to_string(header.headerSize) + " is not inside the file of " +
                        std::to_string(fileSize) + " bytes");
    }
    // The header was just found to lie inside the file, so one of at least 120 bytes surely holds
    // the checksum at 0x5C. With a shorter header the marker itself stays in `encryption`, which
    // is then still nonzero.
    if (header.encryption == layout::kEncryptionMarker && header.headerSize >= layout::kDataHeaderEnd) {
        std::array<std::uint8_t, 4> checksum{};
        source.readAt(layout::kEncryption2.offset, checksum);
        header.encryption = u32le(checksum, 0);
    }
    return header;
}

}  // namespace paradox
