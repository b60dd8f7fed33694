// A byte source that remembers its last small read, for the re-reads of opening and scanning a table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/byte_source.h"

namespace paradox {

// Opening a table, its cursor's first block and a scan read the same few
// bytes more than once (for a table of one block: its block three times). Each read is a system call,
// and on some systems (Wine) a costly one; this keeps the bytes of the last read of at most kMaxKept
// bytes and serves any read that lies inside them from memory. Larger reads (the chain walk's
// read-ahead) pass straight through and leave the kept bytes as they were.
class RecentReadSource final : public ByteSource {
  public:
    static constexpr std::size_t kMaxKept = 32 * 1024;

    explicit RecentReadSource(std::unique_ptr<ByteSource> inner);

    const std::string& name() const noexcept override { return inner_->name(); }
    std::uint64_t size() const noexcept override { return inner_->size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    void readFresh(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    SourceStamp openedStamp() const override { return inner_->openedStamp(); }
    SourceStamp currentStamp() const override { return inner_->currentStamp(); }

  private:
    std::unique_ptr<ByteSource> inner_;
    mutable std::vector<std::uint8_t> kept_;
    mutable std::uint64_t keptAt_ = 0;
};

}  // namespace paradox
