#include "header_counter.h"

#include <array>

#include "engine/byte_order.h"
#include "engine/layout.h"
#include "vcl/data/file_stream.h"

namespace repair {

namespace {

// Where the counter is: see engine/layout.h. In tables with an auto-increment field it is the last
// value handed out: the engine gives a new record counter + 1 and stores that as the new counter.
// Tables without such a field (all 3.x and 4.x tables among them) keep other small numbers there.
constexpr auto kCounterOffset = static_cast<std::int32_t>(paradox::layout::kAutoIncCounter.offset);
constexpr auto kCounterSize = static_cast<std::int32_t>(paradox::layout::kAutoIncCounter.size);

using CounterBytes = std::array<std::uint8_t, paradox::layout::kAutoIncCounter.size>;

// Moves to the counter; false when the move did not land there (the bytes at another place are no
// counter).
bool SeekToCounter(vcl::TFileStream& stream) {
    return stream.Seek(kCounterOffset, vcl::TSeekOrigin::soBeginning) == kCounterOffset;
}

// Reads the counter at the current position, which SeekToCounter has set.
std::int32_t ReadCounterHere(vcl::TFileStream& stream) {
    CounterBytes bytes{};
    stream.ReadBuffer(bytes.data(), kCounterSize);
    return paradox::i32le(bytes, 0);
}

}  // namespace

std::int32_t ReadAutoIncCounter(const std::string& path) {
    // Others may go on reading and writing the table meanwhile (the engine, another program).
    vcl::TFileStream stream(path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    // Nothing about the file is checked first; a file too short for the word fails the read below.
    // A move that did not land on the word would read other bytes as the counter: a read error too.
    if (!SeekToCounter(stream)) {
        vcl::RaiseReadError();
    }
    return ReadCounterHere(stream);
}

CounterWrite WriteAutoIncCounter(const std::string& path, std::int32_t value, std::int32_t* found) {
    // No sharing: while we hold the file nobody else can open it, so what we re-read below cannot change
    // before our write lands. The stream closes the file on every way out.
    vcl::TFileStream stream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    if (!SeekToCounter(stream)) {
        return CounterWrite::Failed;
    }
    // The caller read the counter earlier, without holding the file. Another program may have inserted
    // records and raised the counter since; writing our older value would hand out its numbers again.
    // So the decision is taken again here, under the exclusive open, and the counter only ever goes up.
    const std::int32_t current = ReadCounterHere(stream);
    if (found != nullptr) {
        *found = current;
    }
    if (current >= value) {
        return CounterWrite::NotNeeded;
    }
    if (!SeekToCounter(stream)) {
        return CounterWrite::Failed;
    }
    CounterBytes bytes{};
    paradox::putI32le(bytes, 0, value);
    // Handed to the system as is; closing the file is enough, no explicit flush.
    return stream.Write(bytes.data(), kCounterSize) == kCounterSize ? CounterWrite::Written
                                                                    : CounterWrite::Failed;
}

}  // namespace repair
