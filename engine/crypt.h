// Paradox password protection: the password checksum stored in the header and the scrambling of data
// blocks. The header of a protected table is plain; every data block of the .DB, and the whole .MB file,
// is scrambled in 256-byte chunks with a key taken from the checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace paradox::crypt {

inline constexpr std::size_t kChunkSize = 256;

using ConstChunk = std::span<const std::uint8_t, kChunkSize>;
using Chunk = std::span<std::uint8_t, kChunkSize>;

// The four parameters of one chunk: a and b come from the checksum, c and d from the chunk's place.
struct ChunkKey {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    std::uint8_t d = 0;
};

// One chunk each way. `src` and `dst` must not overlap (each output byte draws on a different input
// byte). decryptChunk(encryptChunk(x, k), k) == x for every x and k.
void decryptChunk(ConstChunk src, Chunk dst, ChunkKey key) noexcept;
void encryptChunk(ConstChunk src, Chunk dst, ChunkKey key) noexcept;

// The checksum the header stores for `password` (its bytes in the table's code page, compared exactly:
// case matters). 0 for the empty password, which means "not protected"; never 0 otherwise. Only the
// first 256 bytes of a longer password take part.
std::uint32_t passwordChecksum(std::string_view password) noexcept;

// Where the checksum is kept: at 0x25 in 3.x tables (version byte <= 4); from 4.0 on, 0x25 holds
// kChecksumElsewhere and the checksum is at 0x5C, in the data header.
inline constexpr std::size_t kChecksumOffsetOld = 0x25;
inline constexpr std::size_t kChecksumOffsetNew = 0x5C;
inline constexpr std::uint32_t kChecksumElsewhere = 0xFF00FF00;

// The key of chunk `chunk` (0-based) of .DB data block `blockNumber` (1-based, as in the header).
ChunkKey dbChunkKey(std::uint32_t checksum, std::uint32_t blockNumber, std::size_t chunk) noexcept;
// The key of every chunk of a .MB file.
ChunkKey mbChunkKey(std::uint32_t checksum) noexcept;

// Decrypt or encrypt, in place, a whole .DB data block (block header included). block.size() is the
// table's block size, a multiple of kChunkSize; throws std::invalid_argument otherwise.
void decryptDbBlock(std::span<std::uint8_t> block, std::uint32_t checksum, std::uint32_t blockNumber);
void encryptDbBlock(std::span<std::uint8_t> block, std::uint32_t checksum, std::uint32_t blockNumber);

// The same for .MB data, which is scrambled in 256-byte chunks counted from the start of the file:
// `data` starts at a multiple of kChunkSize in the file and its size is a multiple of kChunkSize.
void decryptMb(std::span<std::uint8_t> data, std::uint32_t checksum);
void encryptMb(std::span<std::uint8_t> data, std::uint32_t checksum);

}  // namespace paradox::crypt
