// Reading and checking a table's header.
#include "engine/header.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/byte_order.h"
#include "engine/error.h"
#include "engine/field_type.h"
#include "engine/layout.h"

namespace paradox {

namespace {

using layout::Pos;

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The Paradox version that writes tables of a file version (byte 0x39).
const char* productName(std::uint8_t version) {
    if (version <= 3) {
        return "Paradox 3.0";
    }
    if (version == 4) {
        return "Paradox 3.5";
    }
    if (version < layout::kFirstVersion5) {
        return "Paradox 4";
    }
    return version < layout::kVersion7 ? "Paradox 5" : "Paradox 7";
}

class HeaderReader {
  public:
    explicit HeaderReader(const ByteSource& source) : source_(source), path_(source.name()) {}

    Header read() {
        identify();
        readFixedFields();
        checkFieldSpace();
        readWholeHeader();
        readDescriptors();
        readNames();
        std::copy_n(bytes_.begin(), header_.fixed.size(), header_.fixed.begin());
        return std::move(header_);
    }

  private:
    [[noreturn]] void fail(Errc code, const std::string& detail) const { throw Error(code, path_, detail); }
    // A file that ends before the fixed header (88 bytes) or, from version 5 on, the data header (120
    // bytes) is over: there is no table to speak of, only a file that cannot be one.
    [[noreturn]] void failTooShort(std::uint64_t fileSize) const {
        fail(Errc::TooShort, "the file is too short to be a Paradox table (" + std::to_string(fileSize) +
                                 (fileSize == 1 ? " byte)" : " bytes)"));
    }

    std::uint8_t u8(Pos pos) const { return bytes_.at(pos.offset); }
    std::uint16_t u16(Pos pos) const { return u16le(bytes_, pos.offset); }
    std::uint32_t u32(Pos pos) const { return u32le(bytes_, pos.offset); }

    // Reads the fixed header and, from version 5 on, the data header, and checks what the file is.
    // Checked cheapest-first so that a file that is no table at all is called that, rather than blamed
    // for some field deep inside.
    void identify() {
        const std::uint64_t fileSize = source_.size();
        if (fileSize < layout::kFixedHeaderEnd) {
            failTooShort(fileSize);
        }
        bytes_.resize(fileSize < layout::kDataHeaderEnd ? static_cast<std::size_t>(fileSize)
                                                        : layout::kDataHeaderEnd);
        source_.readAt(0, bytes_);

        TableInfo& info = header_.info;
        info.fileType = u8(layout::kFileType);
        if (info.fileType > layout::kLastIndexFileType) {
            fail(Errc::NotATable, "not a Paradox table (file type byte " + hexByte(info.fileType) + ")");
        }
        if (info.fileType != layout::kKeyedTable && info.fileType != layout::kUnkeyedTable) {
            fail(Errc::NotADataFile,
                 "a Paradox index file (file type " + std::to_string(info.fileType) + "), not a table");
        }
        info.version = u8(layout::kFileVersion);
        if (info.version < layout::kFirstVersion || info.version > layout::kVersion7) {
            fail(Errc::UnsupportedVersion,
                 "unknown file version " + hexByte(info.version) + " (Paradox 3.0 to 7 use 0x03 to 0x0C)");
        }
        const std::uint8_t blockSizeCode = u8(layout::kBlockSizeCode);
        if (blockSizeCode == 0 || blockSizeCode > layout::kMaxBlockSizeCode) {
            fail(Errc::BadBlockSize,
                 "block size code " + std::to_string(blockSizeCode) + " is outside 1 to 32 (KiB)");
        }
        info.blockSize = blockSizeCode * 1024u;
        hasDataHeader_ = info.version >= layout::kFirstDataHeaderVersion;
        if (hasDataHeader_ && fileSize < layout::kDataHeaderEnd) {
            failTooShort(fileSize);
        }
    }

    void readFixedFields() {
        TableInfo& info = header_.info;
        info.recordSize = u16(layout::kRecordSize);
        info.headerSize = u16(layout::kHeaderSize);
        info.headerRecordCount = u32(layout::kNumRecords);
        info.fileBlocks = u16(layout::kFileBlocks);
        info.firstBlock = u16(layout::kFirstBlock);
        info.lastBlock = u16(layout::kLastBlock);
        info.keyFieldCount = u16(layout::kNumKeyFields);
        info.autoIncCounter = i32le(bytes_, layout::kAutoIncCounter.offset);
        info.encryption = u32(layout::kEncryption1);
        if (hasDataHeader_) {
            // From 4.0 on, 0x25 holds a marker and the password checksum sits in the data header. Any
            // other value at 0x25 is taken as the checksum itself, as 3.x tables store it.
            if (info.encryption == layout::kEncryptionMarker) {
                info.encryption = u32(layout::kEncryption2);
            }
            info.codePage = u16(layout::kCodePage);
        }
    }

    // The field count, and room in the header for everything up to the first name (the names are
    // checked as they are read); then the whole header must be in the file.
    void checkFieldSpace() {
        const TableInfo& info = header_.info;
        fieldCount_ = u16(layout::kNumFields);
        if (fieldCount_ == 0 || fieldCount_ > 255) {
            fail(Errc::BadHeader, "the field count " + std::to_string(fieldCount_) + " is outside 1 to 255");
        }
        if (info.keyFieldCount > fieldCount_) {
            fail(Errc::BadHeader, "the key has " + std::to_string(info.keyFieldCount) +
                                      " fields, but the table has " + std::to_string(fieldCount_));
        }
        descriptorsStart_ = hasDataHeader_ ? layout::kDataHeaderEnd : layout::kFixedHeaderEnd;
        const std::size_t tableNameSize =
            info.version >= layout::kVersion7 ? layout::kTableNameSizeV7 : layout::kTableNameSize;
        namesStart_ = descriptorsStart_ + fieldCount_ * layout::kDescriptorSize + layout::kPointerSize +
                      fieldCount_ * layout::kPointerSize + tableNameSize;
        if (info.headerSize < namesStart_ + fieldCount_) {
            fail(Errc::BadHeader, "the header size " + std::to_string(info.headerSize) +
                                      " is too small for " + std::to_string(fieldCount_) + " fields");
        }
        if (source_.size() < info.headerSize) {
            fail(Errc::TooShort, "the file is " + std::to_string(source_.size()) +
                                     " bytes long, shorter than its header of " +
                                     std::to_string(info.headerSize) + " bytes");
        }
    }

    // The header size is a u16, so this reads at most 64 KiB, and only what the file really has.
    void readWholeHeader() {
        const std::size_t have = bytes_.size();
        bytes_.resize(header_.info.headerSize);
        if (bytes_.size() > have) {
            source_.readAt(have, std::span<std::uint8_t>(bytes_).subspan(have));
        }
    }

    void readDescriptors() {
        header_.fields.reserve(fieldCount_);
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            const std::size_t at = descriptorsStart_ + i * layout::kDescriptorSize;
            const std::uint8_t code = bytes_.at(at);
            const std::uint8_t size = bytes_.at(at + 1);
            const FieldTypeRow* type = findFieldType(code);
            const std::string which = "field " + std::to_string(i + 1);
            if (type == nullptr) {
                fail(Errc::BadFieldType, which + " has the unknown type code " + hexByte(code));
            }
            if (const auto problem = fieldSizeProblem(type->type, size)) {
                fail(Errc::BadFieldType, which + " (" + type->name + ") has " + *problem);
            }
            // A type newer than the table's level means the header is not what it claims (an AutoInc
            // field in an older table would have the engine take bytes 73-76 for its counter).
            if (header_.info.version < type->firstVersion) {
                fail(Errc::BadFieldType,
                     which + " (" + type->name + ") is in a table of file version " +
                         hexByte(header_.info.version) + ", but that type exists from version " +
                         hexByte(type->firstVersion) + " (" + productName(type->firstVersion) + ") on");
            }
            const std::uint16_t width = fieldWidth(type->type, size);
            // At most 255 fields of at most 255 bytes: the sum cannot overflow, but it can pass a u16.
            header_.fields.push_back(
                Field{{}, type->type, size, width, static_cast<std::uint16_t>(offset & 0xFFFFu)});
            offset += width;
        }
        const TableInfo& info = header_.info;
        if (offset != info.recordSize) {
            fail(Errc::BadRecordSize, "the record size is " + std::to_string(info.recordSize) +
                                          " bytes, but the fields take " + std::to_string(offset));
        }
        if (info.recordSize > info.blockSize - layout::kBlockHeaderSize) {
            fail(Errc::BadRecordSize, "a record of " + std::to_string(info.recordSize) +
                                          " bytes does not fit in a block of " +
                                          std::to_string(info.blockSize) + " bytes");
        }
    }

    // Names follow each other, each ending in a NUL, in the table's code page.
    void readNames() {
        std::size_t at = namesStart_;
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            std::size_t end = at;
            while (end < bytes_.size() && bytes_[end] != 0) {
                ++end;
            }
            if (end == bytes_.size()) {
                fail(Errc::BadHeader,
                     "the name of field " + std::to_string(i + 1) + " runs past the end of the header");
            }
            header_.fields[i].name.assign(reinterpret_cast<const char*>(bytes_.data() + at), end - at);
            at = end + 1;
        }
    }

    const ByteSource& source_;
    const std::string& path_;
    std::vector<std::uint8_t> bytes_;
    Header header_;
    bool hasDataHeader_ = false;
    std::size_t fieldCount_ = 0;
    std::size_t descriptorsStart_ = 0;
    std::size_t namesStart_ = 0;
};

}  // namespace

Header readHeader(const ByteSource& source) {
    return HeaderReader(source).read();
}

}  // namespace paradox
