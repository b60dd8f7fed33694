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
// A list of lower halves turns into bitmaps when it would count as more than they take: a growing list
// counts twice its capacity (see Bucket::bytes), so 4096 entries.
constexpr std::size_t kListMax = kBitmapBytes / (2 * sizeof(std::uint16_t));
constexpr std::size_t kListFirst = 16;

}  // namespace

// The keys met in one bucket: the lower 16 bits of each, listed (possibly several times) until there
// are kListMax of them, then two bitmaps: bit n of `bits` set when n was met, bit n of its second half
// set when n was met again.
struct DuplicateCounter::Bucket {
    std::vector<std::uint16_t> list;
    std::unique_ptr<std::uint64_t[]> bits;
    std::uint64_t duplicates = 0;  // keys met again, once each (bitmap form only)
    std::uint32_t keys = 0;        // keys added, also those in the bitmaps
    // Reserved for its known number of keys, so it never grows. A list that grows leaves its earlier,
    // smaller arrays behind in the heap; when many lists grow side by side (keys spread evenly), those
    // holes are not reused and the heap holds about twice the lists: a growing list counts double.
    bool exact = false;

    std::size_t bytes() const noexcept {
        if (bits) {
            return kBucketOverhead + kBitmapBytes;
        }
        return kBucketOverhead + list.capacity() * sizeof(std::uint16_t) * (exact ? 1 : 2);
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
    if (id < from_) {
        return;
    }
    if (id >= until_) {
        deferKey(id);
        return;
    }
    Bucket* bucket = id == cachedId_ && cached_ != nullptr ? cached_ : bucketFor(id);
    if (bucket == nullptr) {
        deferKey(id);  // no room for a new bucket
        return;
    }
    ++bucket->keys;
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
            recount(before, bucket->bytes());
            bucket->mark(low);
            return;
        }
        const std::size_t capacity = std::min(kListMax, std::max(kListFirst, 2 * list.capacity()));
        const std::size_t after = kBucketOverhead + capacity * sizeof(std::uint16_t) * 2;
        if (!makeRoom(after - before, id)) {
            // This bucket was dropped: its keys, this one too, wait for a later pass.
            return;
        }
        list.reserve(capacity);
        bucket->exact = false;
        recount(before, bucket->bytes());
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
        // In a planned pass the bucket's keys are known, so it is made in its final size at once.
        const bool planned = passes_ > 0;
        const bool bitmaps = planned && counts_[id] > kListMax;
        const std::size_t size = bitmaps ? kBitmapBytes : planned ? counts_[id] * sizeof(std::uint16_t) : 0;
        if (!makeRoom(kBucketOverhead + size, id)) {
            return nullptr;
        }
        bucket = &buckets_.emplace(id, Bucket{}).first->second;
        if (bitmaps) {
            bucket->bits = std::make_unique<std::uint64_t[]>(2 * kWords);
        } else if (planned) {
            bucket->list.reserve(counts_[id]);
            bucket->exact = true;
        }
        charge(bucket->bytes());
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
            startCounting();
            return false;
        }
        const auto highest = std::prev(buckets_.end());
        const std::uint32_t highestId = highest->first;
        if (highestId < id) {
            // A new bucket above every kept one: it is the one that waits.
            until_ = id;
            startCounting();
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
    if (passes_ == 0) {
        // The keys it holds (in the growth of a list, the one being added too) wait for a later pass.
        startCounting();
        counts_[bucket->first] += bucket->second.keys;
    }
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

void DuplicateCounter::startCounting() {
    if (!counts_) {
        counts_ = std::make_unique<std::uint32_t[]>(kBuckets);  // zeroed
    }
}

void DuplicateCounter::deferKey(std::uint32_t id) {
    if (passes_ == 0) {
        startCounting();
        ++counts_[id];
    }
}

void DuplicateCounter::planPass() {
    // As many buckets from from_ on as fit the budget in their final form (at least one: a bucket
    // takes at most 16 KiB and its overhead, well below kMinBudget).
    std::size_t planned = 0;
    until_ = from_;
    while (until_ < kBuckets) {
        const std::uint32_t keys = counts_[until_];
        const std::size_t need =
            keys == 0 ? 0
                      : kBucketOverhead +
                            (keys > kListMax ? kBitmapBytes : std::size_t{keys} * sizeof(std::uint16_t));
        if (planned + need > budget_) {
            break;
        }
        planned += need;
        ++until_;
    }
}

void DuplicateCounter::recount(std::size_t before, std::size_t after) {
    // A list reserved with more room than asked for, or bitmaps replacing a list that had more.
    if (after >= before) {
        charge(after - before);
    } else {
        bytes_ -= before - after;
    }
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
        if (!done_) {
            planPass();
        }
    }
    buckets_.clear();
    index_.reset();
    bytes_ = 0;
    cached_ = nullptr;
    return done_;
}

}  // namespace paradox
