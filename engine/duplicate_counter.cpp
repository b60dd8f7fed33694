// Counting duplicated keys in bounded memory: the ascending-order shortcut and the bucket passes.
#include "engine/duplicate_counter.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <stdexcept>

namespace paradox {

namespace {

constexpr std::uint32_t kBuckets = 1u << 16;                 // one per value of a key's upper 16 bits
constexpr std::size_t kWords = (std::size_t{1} << 16) / 64;  // 64-bit words of one bitmap
constexpr std::size_t kBitmapBytes = 2 * kWords * sizeof(std::uint64_t);  // seen + seen twice: 16 KiB
// A list of lower halves as large as the bitmaps turns into them.
constexpr std::size_t kListMax = kBitmapBytes / sizeof(std::uint16_t);
constexpr std::size_t kListFirst = 16;

}  // namespace

// The keys met in one bucket: the lower 16 bits of each, listed (possibly several times) until there
// are kListMax of them, then two bitmaps: bit n of `bits` set when n was met, bit n of its second half
// set when n was met again.
struct DuplicateCounter::Bucket {
    std::vector<std::uint16_t> list;
    std::unique_ptr<std::uint64_t[]> bits;
    std::uint64_t duplicates = 0;  // keys met again, once each (bitmap form only)

    std::size_t bytes() const noexcept {
        return kBucketOverhead + (bits ? kBitmapBytes : list.capacity() * sizeof(std::uint16_t));
    }

    void mark(std::uint16_t low) noexcept {
        const std::size_t word = low / 64;
        const std::uint64_t bit = std::uint64_t{1} << (low % 64);
        if ((bits[word] & bit) == 0) {
            bits[word] |= bit;
        } else if ((bits[kWords + word] & bit) == 0) {
            bits[kWords + word] |= bit;
            ++duplicates;
        }
    }

    void toBitmaps() {
        bits = std::make_unique<std::uint64_t[]>(2 * kWords);  // zeroed
        for (const std::uint16_t low : list) {
            mark(low);
        }
        std::vector<std::uint16_t>().swap(list);
    }
};

DuplicateCounter::DuplicateCounter(std::size_t memoryBudget)
    : budget_(std::max(memoryBudget, kMinBudget)), until_(kBuckets) {}

DuplicateCounter::~DuplicateCounter() = default;

void DuplicateCounter::watchOrder(std::uint32_t key) {
    if (seenAny_ && key < previous_) {
        inOrder_ = false;
        return;
    }
    if (seenAny_ && key == previous_) {
        if (!previousCounted_) {
            previousCounted_ = true;
            ++runDuplicates_;
            if (runSmallest_.size() < kShown) {
                runSmallest_.push_back(key);
            }
        }
    } else {
        previousCounted_ = false;
    }
    previous_ = key;
    seenAny_ = true;
}

void DuplicateCounter::add(std::uint32_t key) {
    if (done_) {
        throw std::logic_error("DuplicateCounter::add after the answer is complete");
    }
    if (passes_ == 0 && inOrder_) {
        watchOrder(key);
    }
    const std::uint32_t id = key >> 16;
    if (id < from_ || id >= until_) {
        return;
    }
    Bucket* bucket = id == cachedId_ && cached_ != nullptr ? cached_ : bucketFor(id);
    if (bucket == nullptr) {
        return;
    }
    const auto low = static_cast<std::uint16_t>(key & 0xFFFF);
    if (bucket->bits) {
        bucket->mark(low);
        return;
    }
    std::vector<std::uint16_t>& list = bucket->list;
    if (list.size() == list.capacity()) {
        const std::size_t before = bucket->bytes();
        if (list.size() >= kListMax) {
            // The bitmaps take as much as the full list, which they replace.
            bucket->toBitmaps();
            charge(bucket->bytes() - before);
            bucket->mark(low);
            return;
        }
        const std::size_t capacity = std::min(kListMax, std::max(kListFirst, 2 * list.capacity()));
        if (!makeRoom((capacity - list.capacity()) * sizeof(std::uint16_t), id)) {
            return;  // this bucket was dropped: its keys wait for a later pass
        }
        list.reserve(capacity);
        charge(bucket->bytes() - before);
    }
    list.push_back(low);
}

DuplicateCounter::Bucket* DuplicateCounter::bucketFor(std::uint32_t id) {
    Bucket* bucket = nullptr;
    if (index_) {
        bucket = index_[id];
    } else if (const auto found = buckets_.find(id); found != buckets_.end()) {
        bucket = &found->second;
    }
    if (bucket == nullptr) {
        if (!makeRoom(kBucketOverhead, id)) {
            return nullptr;
        }
        bucket = &buckets_.emplace(id, Bucket{}).first->second;
        charge(kBucketOverhead);
        if (index_) {
            index_[id] = bucket;
        } else if (buckets_.size() > kIndexFrom) {
            index_ = std::make_unique<Bucket*[]>(kBuckets);  // all null
            for (auto& [kept, entry] : buckets_) {
                index_[kept] = &entry;
            }
        }
    }
    cachedId_ = id;
    cached_ = bucket;
    return bucket;
}

bool DuplicateCounter::makeRoom(std::size_t more, std::uint32_t id) {
    while (bytes_ + more > budget_) {
        if (buckets_.empty()) {
            // Only when the budget cannot hold even this new bucket, which kMinBudget rules out.
            until_ = id;
            return false;
        }
        const auto highest = std::prev(buckets_.end());
        const std::uint32_t highestId = highest->first;
        if (highestId < id) {
            // A new bucket above every kept one: it is the one that waits.
            until_ = id;
            return false;
        }
        drop(highest);
        if (highestId == id) {
            return false;
        }
    }
    return true;
}

void DuplicateCounter::drop(Buckets::iterator bucket) {
    until_ = bucket->first;
    bytes_ -= bucket->second.bytes();
    if (index_) {
        index_[bucket->first] = nullptr;
    }
    if (cached_ == &bucket->second) {
        cached_ = nullptr;
    }
    buckets_.erase(bucket);
}

void DuplicateCounter::charge(std::size_t bytes) {
    bytes_ += bytes;
    peak_ = std::max(peak_, bytes_);
}

void DuplicateCounter::collect(std::uint32_t key) {
    ++duplicated_;
    if (smallest_.size() < kShown) {
        smallest_.push_back(key);
    }
}

bool DuplicateCounter::finishPass() {
    if (done_) {
        throw std::logic_error("DuplicateCounter::finishPass after the answer is complete");
    }
    ++passes_;
    if (passes_ == 1 && inOrder_) {
        duplicated_ = runDuplicates_;
        smallest_ = runSmallest_;
        done_ = true;
    } else {
        // Buckets in ascending order, so the keys collected first are the smallest.
        for (auto& [id, bucket] : buckets_) {
            const std::uint32_t base = id << 16;
            if (bucket.bits) {
                const std::uint64_t* twice = bucket.bits.get() + kWords;
                for (std::size_t word = 0; word < kWords && smallest_.size() < kShown; ++word) {
                    for (std::uint64_t rest = twice[word]; rest != 0 && smallest_.size() < kShown;
                         rest &= rest - 1) {
                        smallest_.push_back(base + static_cast<std::uint32_t>(word * 64) +
                                            static_cast<std::uint32_t>(std::countr_zero(rest)));
                    }
                }
                duplicated_ += bucket.duplicates;
                continue;
            }
            std::vector<std::uint16_t>& list = bucket.list;
            std::sort(list.begin(), list.end());
            for (std::size_t at = 1; at < list.size(); ++at) {
                if (list[at] == list[at - 1] && (at == 1 || list[at - 2] != list[at])) {
                    collect(base + list[at]);
                }
            }
        }
        done_ = until_ >= kBuckets;
        from_ = until_;
        until_ = kBuckets;
    }
    buckets_.clear();
    index_.reset();
    bytes_ = 0;
    cached_ = nullptr;
    return done_;
}

}  // namespace paradox
