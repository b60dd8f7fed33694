// The engine's one error type: every malformed input, every failed read, every refused open.
#pragma once

#include <stdexcept>
#include <string>

namespace paradox {

// What went wrong. The numbers are stable: they show in messages and tests rely on them.
enum class Errc : int {
    OpenFailed = 1,            // the file cannot be opened for reading
    ReadFailed = 2,            // the system reported a read error
    TooShort = 3,              // the file ends before the header or a block it describes
    NotATable = 4,             // not a Paradox file at all
    NotADataFile = 5,          // a Paradox index or other non-data file (.PX, .Xnn, .Ynn) named like a table
    UnsupportedVersion = 6,    // file version byte outside 3.0 ... 7
    BadHeader = 7,             // header size, field count or key count that does not fit
    BadRecordSize = 8,         // record size that does not match the field list
    BadFieldType = 9,          // unknown field type code, or a size that the type cannot have
    BadBlockSize = 10,         // block size code outside 1 ... 32
    BadBlockNumber = 11,       // a block number outside the file
    ChainLoop = 12,            // the block chain comes back to a block it has already visited
    BadBlockRecordCount = 13,  // a block claims more records than fit in it
    PasswordRequired = 14,     // the table is password-protected and no matching password was given
    NotAnIntegerField = 15,    // an integer value was asked of a field of another type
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
