#include "header_counter.h"

#include <array>

#include "vcl/file_stream.h"

namespace repair {

namespace {

// Header word at bytes 73..76 (0x49..0x4C) of a Paradox data file: in tables that have an
// auto-increment field, the last value handed out: the engine gives a new record counter + 1 and
// stores that as the new counter. Signed 32-bit, little-endian. Tables without such a field (all 3.x
// and 4.x tables among them) keep other small numbers there.
constexpr std::int32_t kCounterOffset = 73;
constexpr std::int32_t kCounterSize = 4;

using CounterBytes = std::array<unsigned char, kCounterSize>;

std::int32_t decode(const CounterBytes& bytes) {
    const std::uint32_t raw =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(raw);  // two's complement: the top bit makes it negative
}

CounterBytes encode(std::int32_t value) {
    const auto raw = static_cast<std::uint32_t>(value);
    return {static_cast<unsigned char>(raw), static_cast<unsigned char>(raw >> 8),
            static_cast<unsigned char>(raw >> 16), static_cast<unsigned char>(raw >> 24)};
}

}  // namespace

std::int32_t ReadAutoIncCounter(const std::string& path) {
    // Others may go on reading and writing the table meanwhile (the engine, another program).
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    // Nothing about the file is checked first; a file too short for the word fails the read below.
    // A move that did not land on the word would read other bytes as the counter: a read error too.
    if (stream.Seek(kCounterOffset, vcl::TSeekOrigin::soBeginning) != kCounterOffset) {
        vcl::RaiseReadError();
    }
    CounterBytes bytes{};
    stream.ReadBuffer(bytes.data(), kCounterSize);
    return decode(bytes);
}

CounterWrite WriteAutoIncCounter(const std::string& path, std::int32_t value, std::int32_t* found) {
    // No sharing: while we hold the file nobody else can open it, so what we re-read below cannot change
    // before our write lands. The stream closes the file on every way out.
    vcl::TFileStream stream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    if (stream.Seek(kCounterOffset, vcl::TSeekOrigin::soBeginning) != kCounterOffset) {
        return CounterWrite::Failed;
    }
    // The caller read the counter earlier, without holding the file. Another program may have inserted
    // records and raised the counter since; writing our older value would hand out its numbers again.
    // So the decision is taken again here, under the exclusive open, and the counter only ever goes up.
    CounterBytes current{};
    stream.ReadBuffer(current.data(), kCounterSize);
    if (found != nullptr) {
        *found = decode(current);
    }
    if (decode(current) >= value) {
        return CounterWrite::NotNeeded;
    }
    if (stream.Seek(kCounterOffset, vcl::TSeekOrigin::soBeginning) != kCounterOffset) {
        return CounterWrite::Failed;
    }
    const CounterBytes bytes = encode(value);
    // Handed to the system as is; closing the file is enough, no explicit flush.
    return stream.Write(bytes.data(), kCounterSize) == kCounterSize ? CounterWrite::Written
                                                                    : CounterWrite::Failed;
}

}  // namespace repair
