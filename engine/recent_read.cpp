// Serving repeated small reads from the last one.
#include "engine/recent_read.h"

#include <algorithm>
#include <utility>

namespace paradox {

RecentReadSource::RecentReadSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}

void RecentReadSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Inside the kept bytes? (Compared so that nothing can overflow.)
    if (offset >= keptAt_ && offset - keptAt_ <= kept_.size() &&
        out.size() <= kept_.size() - (offset - keptAt_)) {
        const auto from = kept_.begin() + static_cast<std::ptrdiff_t>(offset - keptAt_);
        std::copy(from, from + static_cast<std::ptrdiff_t>(out.size()), out.begin());
        return;
    }
    inner_->readAt(offset, out);
    if (out.size() <= kMaxKept) {
        kept_.assign(out.begin(), out.end());
        keptAt_ = offset;
    }
}

void RecentReadSource::readFresh(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // The kept bytes may be older than the file now: forget them.
    kept_.clear();
    keptAt_ = 0;
    inner_->readFresh(offset, out);
}

}  // namespace paradox
