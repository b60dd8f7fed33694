// The engine's one error type: every malformed input, every failed read, every refused open.
#pragma once

#include <stdexcept>
#include <string>

namespace paradox {

// What went wrong. The numbers are stable: they show in messages and tests rely on them.
//
// The details each code comes with (after `Cannot read table "<path>": `); <...> are filled in:
//   OpenFailed           cannot open the file: <system text>
//                        cannot take the file's size: <system text>
//                        not a regular file
//   ReadFailed           cannot read at offset <n>: <system text>
//                        the file ended at offset <n> while reading; it was changed while open
//   TooShort             the file is too short to be a Paradox table (<n> bytes)   (shorter than the
//                        88 bytes of the fixed header, or from version 5 on the 120 of the data header)
//                        the file is <n> bytes long, shorter than its header of <n> bytes
//                        the file ends inside the header of block <n>
//                        the file ends inside the records of block <n>
//                        the file ends inside the first 256 bytes of block <n>, which are needed whole
//                        to unscramble it (password-protected tables)
//   NotATable            not a Paradox table (file type byte 0x<xx>)
//   NotADataFile         a Paradox index file (file type <n>), not a table
//   UnsupportedVersion   unknown file version 0x<xx> (Paradox 3.0 to 7 use 0x03 to 0x0C)
//   BadHeader            the field count <n> is outside 1 to 255
//                        the key has <n> fields, but the table has <n>
//                        the header size <n> is too small for <n> fields
//                        the name of field <n> runs past the end of the header
//   BadRecordSize        the record size is <n> bytes, but the fields take <n>
//                        a record of <n> bytes does not fit in a block of <n> bytes
//   BadFieldType         field <n> has the unknown type code 0x<xx>
//                        field <n> (<type>) has size <n>, but that type takes <n> bytes
//                        field <n> (BCD) has size <n>, but a BCD field has at most 32 decimals
//                        field <n> (<type>) has size <n>, smaller than the 10 bytes of a BLOb descriptor
//                        field <n> (<type>) has size 0
//                        field <n> (AutoInc) is in a table of file version 0x<xx>, but that type exists
//                        from version 0x0A (Paradox 5) on
//   BadBlockSize         block size code <n> is outside 1 to 32 (KiB)
//   BadBlockNumber       the first block is <n>, but the file holds only <n> blocks
//                        block <n> links to block <n>, but the file holds only <n> blocks
//   ChainLoop            the block chain loops: block <n> links back to block <n>
//   BadBlockRecordCount  block <n> claims <n> records, but only <n> fit in it
//                        block <n> puts its last record at offset <n>, which is no record of <n> bytes
//   PasswordRequired     the table is password-protected
//   WrongPassword        the table is password-protected and the password given does not open it
//                        the table is password-protected and none of the <n> passwords given opens it
//   NotAnIntegerField    field "<name>" does not hold integer values
//   BrokenChain          block <n> names block <n> before it, but the chain comes to it from block <n>
//                        (or "... from the header" for the first block)
//
// Open reports the header's problems (OpenFailed .. BadBlockSize, the first block's number,
// PasswordRequired, WrongPassword); the chain's (BadBlockNumber, ChainLoop, BrokenChain, BadBlockRecordCount,
// TooShort for a block) show when a cursor, maxInteger, countRecords, forEachBlock or checkHealth
// walks it.
enum class Errc : int {
    OpenFailed = 1,            // the file cannot be opened for reading
    ReadFailed = 2,            // the system reported a read error
    TooShort = 3,              // the file ends before the header or a block it describes
    NotATable = 4,             // not a Paradox file at all
    NotADataFile = 5,          // a Paradox index or other non-data file (.PX, .Xnn, .Ynn) named like a table
    UnsupportedVersion = 6,    // file version byte outside 3.0 ... 7
    BadHeader = 7,             // header size, field count or key count that does not fit
    BadRecordSize = 8,         // record size that does not match the field list
    BadFieldType = 9,          // unknown type code, a size the type cannot have, a type too new for the file
    BadBlockSize = 10,         // block size code outside 1 ... 32
    BadBlockNumber = 11,       // a block number outside the file
    ChainLoop = 12,            // the block chain comes back to a block it has already visited
    BadBlockRecordCount = 13,  // a block's record count is not whole records that fit in it
    PasswordRequired = 14,     // the table is password-protected and no password was given
    NotAnIntegerField = 15,    // an integer value was asked of a field of another type
    BrokenChain = 16,          // a block's link to its previous block disagrees with the chain
    WrongPassword = 17,        // the table is password-protected and no password given matches
};

// Carries a code, the file's path as given to open, and a message of the form
//   Cannot read table "<path>": <what is wrong>
// with no final period (the caller's error box adds one).
class Error : public std::runtime_error {
  public:
    Error(Errc code, const std::string& path, const std::string& detail);

    Errc code() const noexcept { return code_; }
    const std::string& path() const noexcept { return path_; }

  private:
    Errc code_;
    std::string path_;
};

}  // namespace paradox
