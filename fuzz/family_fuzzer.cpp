// Fuzz target: the fuzzer's bytes read as each kind of lock file and as a primary index (.PX) without
// its table. Neither reader may throw, crash, hang, leak or read outside the bytes; whatever a lock file
// holds, what is read stays inside the room its layout gives each field, and reading from a byte source
// gives what parsing the bytes gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/lock_file.h"
#include "engine/primary_index.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool fits(const std::vector<std::string>& names, std::size_t most, std::size_t longest) {
    if (names.size() > most) {
        return false;
    }
    for (const std::string& name : names) {
        if (name.empty() || name.size() > longest || name.find('\0') != std::string::npos) {
            return false;
        }
    }
    return true;
}

void readLocks(std::span<const std::uint8_t> bytes) {
    const paradox::MemoryByteSource source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "fuzz.lck");
    for (const paradox::LockKind kind :
         {paradox::LockKind::ParadoxLck, paradox::LockKind::UsersLck, paradox::LockKind::UsersNet}) {
        const paradox::LockFile lock = paradox::parseLockFile(kind, bytes, bytes.size());
        const paradox::LockFile read = paradox::readLockFile(kind, source);
        require(read.layoutKnown == lock.layoutKnown && read.stamp == lock.stamp &&
                read.netDir == lock.netDir && read.tables == lock.tables && read.users == lock.users &&
                read.serial == lock.serial);
        require(lock.size == bytes.size() && lock.kind == kind);
        if (!lock.layoutKnown) {
            require(!lock.stamp && lock.netDir.empty() && lock.tables.empty() && lock.users.empty());
            continue;
        }
        switch (kind) {
            case paradox::LockKind::ParadoxLck:
                require(bytes.size() == 110 && !lock.stamp);
                break;
            case paradox::LockKind::UsersLck:
                require(bytes.size() % 1024 == 0 && bytes.size() >= 2048 && lock.stamp.has_value());
                require(lock.netDir.size() < 0x10D - 0x6E && fits(lock.tables, 50, 14));
                break;
            case paradox::LockKind::UsersNet:
                require(bytes.size() == 13030 && lock.stamp.has_value() && fits(lock.users, 300, 15));
                break;
        }
        // A net file and the lock file made under it: foreign exactly when the stamps differ.
        if (kind == paradox::LockKind::UsersNet) {
            paradox::LockFile own;
            own.kind = paradox::LockKind::UsersLck;
            own.stamp = lock.stamp;
            require(!paradox::lockForeignNet(own, lock));
        }
    }
}

void readIndex(std::span<const std::uint8_t> bytes) {
    const paradox::MemoryByteSource source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "fuzz.px");
    // Nothing in the bytes may make the reader throw: memory never fails a read.
    const paradox::PrimaryIndex index = paradox::readOrphanIndex(source);
    if (index.damaged()) {
        require(index.levelOneRecords == 0 && index.levelOneEntries == 0);
        return;
    }
    // Each level-1 entry names a data block and counts at most 65535 records.
    require(index.levelOneRecords <= std::uint64_t{index.levelOneEntries} * 0xFFFF);
    require(index.levels != 0 || index.levelOneEntries == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    readLocks(bytes);
    readIndex(bytes);
    return 0;
}
