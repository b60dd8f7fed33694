// Reading the lock files of a Paradox data folder.
#include "engine/lock_file.h"

#include <algorithm>

#include "engine/byte_order.h"

namespace paradox {

namespace {

inline constexpr std::size_t kLeadSize = 110;  // PARADOX.LCK whole, the start of PDOXUSRS.LCK
inline constexpr std::uint16_t kLeadWord0 = 0x0023;
inline constexpr std::uint16_t kLeadWord1 = 0x0200;

// The net directory begins right after the 110-byte lead (0x6E = 110) and its field runs to the
// stamp at 0x10D, which leaves 159 bytes including the NUL.
inline constexpr std::size_t kNetDirAt = 0x6E;
inline constexpr std::size_t kLckStampAt = 0x10D;
inline constexpr std::size_t kTableNamesAt = 0x40C;
inline constexpr std::size_t kTableEntrySize = 20;
inline constexpr std::size_t kTableNameSize = 14;
inline constexpr std::size_t kTableListEnd = 0x800;
inline constexpr std::size_t kLckUnit = 1024;

inline constexpr std::size_t kNetSize = 13030;
inline constexpr std::size_t kNetStampAt = 0x08;
// The slots end exactly where the serial begins: 14 + 300 * 34 = 10214 = 0x27E6. Changing one of
// these constants means checking the others.
inline constexpr std::size_t kUserSlotsAt = 0x0E;
inline constexpr std::size_t kUserSlotSize = 34;
inline constexpr std::size_t kUserSlots = 300;
inline constexpr std::size_t kUserNameSize = 15;
inline constexpr std::size_t kSerialAt = 0x27E6;

// Folds ASCII letters only and ignores the locale, so bytes above 0x7F compare as they are.
char upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameLetters(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first because std::equal is given no end for `b` and would read past
    // it if `a` were longer.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// The text at `at`, up to its NUL or `size` bytes, whichever comes first; nullopt when `ended` and no
// NUL comes within `size` bytes. The range must be inside `bytes` (callers check the file's size).
std::optional<std::string> textAt(std::span<const std::uint8_t> bytes,
                                  std::size_t at,
                                  std::size_t size,
                                  bool ended) {
    requireBytes(bytes, at, size);
    const auto field = bytes.subspan(at, size);
    const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
    if (ended && nul == field.end()) {
        return std::nullopt;
    }
    // With `ended` false, a field filled to its last byte has no NUL and is returned whole, so
    // such calls never give nullopt and their results can be dereferenced directly.
    return std::string(field.begin(), nul);
}

LockStamp stampAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    requireBytes(bytes, at, 4);
    LockStamp stamp{};
    // The four bytes keep their file order and are not decoded as an integer; comparison and
    // stampText both work on them as stored.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), stamp.size(), stamp.begin());
    return stamp;
}

bool hasLead(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kLeadSize && u16le(bytes, 0) == kLeadWord0 && u16le(bytes, 2) == kLeadWord1;
}

void parseUsersLck(LockFile& lock, std::span<const std::uint8_t> bytes) {
    // The unit check uses the full file size, since `bytes` is capped at 13030: a 14336-byte file
    // is 14 units, but its 13030 bytes here are no multiple of 1024.
    if (lock.size % kLckUnit != 0 || bytes.size() < kTableListEnd || !hasLead(bytes)) {
        return;
    }
    // Checked before anything is stored, so a directory without its NUL leaves `lock` with no
    // netDir, stamp or tables.
    const auto netDir = textAt(bytes, kNetDirAt, kLckStampAt - kNetDirAt, true);
    if (!netDir) {
        return;
    }
    lock.netDir = *netDir;
    lock.stamp = stampAt(bytes, kLckStampAt);
    // The bound asks for a whole name, not a whole entry, before 0x800: at most 50 names, the last
    // at 2016 to 2029.
    for (std::size_t at = kTableNamesAt; at + kTableNameSize <= kTableListEnd; at += kTableEntrySize) {
        std::string name = *textAt(bytes, at, kTableNameSize, false);
        if (name.empty()) {
            break;
        }
        lock.tables.push_back(std::move(name));
    }
    lock.layoutKnown = true;
}

void parseUsersNet(LockFile& lock, std::span<const std::uint8_t> bytes) {
    if (lock.size != kNetSize || bytes.size() != kNetSize) {
        return;
    }
    lock.stamp = stampAt(bytes, kNetStampAt);
    for (std::size_t slot = 0; slot < kUserSlots; ++slot) {
        std::string name = *textAt(bytes, kUserSlotsAt + slot * kUserSlotSize, kUserNameSize, false);
        // An empty slot is skipped rather than ending the loop, unlike the table list, because
        // used slots may follow a free one.
        if (!name.empty()) {
            lock.users.push_back(std::move(name));
        }
    }
    std::string serial = *textAt(bytes, kSerialAt, kNetSize - kSerialAt, false);
    const std::size_t first = serial.find_first_not_of(' ');
    const std::size_t last = serial.find_last_not_of(' ');
    // Trims spaces at both ends only: "  AB 1 " has first 2 and last 5, giving the 4 characters
    // "AB 1". A blank or empty text gives npos and so an empty serial.
    lock.serial = first == std::string::npos ? std::string() : serial.substr(first, last - first + 1);
    lock.layoutKnown = true;
}

}  // namespace

std::optional<LockKind> lockKindOf(std::string_view fileName) noexcept {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    for (const LockKind kind : {LockKind::ParadoxLck, LockKind::UsersLck, LockKind::UsersNet}) {
        if (sameLetters(fileName, lockFileName(kind))) {
            return kind;
        }
    }
    return std::nullopt;
}

const char* lockFileName(LockKind kind) noexcept {
    switch (kind) {
        case LockKind::ParadoxLck:
            return "PARADOX.LCK";
        case LockKind::UsersLck:
            return "PDOXUSRS.LCK";
        case LockKind::UsersNet:
            return "PDOXUSRS.NET";
    }
    return "";
}

std::string stampText(const LockStamp& stamp) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : stamp) {
        // High digit first, and two digits per byte even below 0x10: 0x03 gives "03", so the text
        // is always 8 characters.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

LockFile parseLockFile(LockKind kind, std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    LockFile lock;
    lock.kind = kind;
    lock.size = fileSize;
    // A head shorter than promised, or longer than the file, reads as an unknown layout; of a longer one
    // only the bytes promised are read.
    const auto promised = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kLockBytesRead));
    if (head.size() < promised || head.size() > fileSize) {
        return lock;
    }
    head = head.first(promised);
    switch (kind) {
        case LockKind::ParadoxLck:
            // Nothing is extracted from this kind; the exact size and the two lead words decide
            // layoutKnown.
            lock.layoutKnown = fileSize == kLeadSize && hasLead(head);
            break;
        case LockKind::UsersLck:
            parseUsersLck(lock, head);
            break;
        case LockKind::UsersNet:
            parseUsersNet(lock, head);
            break;
    }
    return lock;
}

LockFile readLockFile(LockKind kind, const ByteSource& source) {
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kLockBytesRead)));
    source.readAt(0, head);
    return parseLockFile(kind, head, source.size());
}

bool lockForeignNet(const LockFile& usersLck, const LockFile& usersNet) noexcept {
    // A stamp is set only once its file passed the layout checks, so a file of unknown layout
    // gives false here, not a mismatch. The order of the arguments matters: swapped kinds also
    // give false.
    return usersLck.kind == LockKind::UsersLck && usersNet.kind == LockKind::UsersNet && usersLck.stamp &&
           usersNet.stamp && *usersLck.stamp != *usersNet.stamp;
}

}  // namespace paradox
