// Counting duplicated keys in bounded memory: the ascending-order shortcut and the bucket passes.
#include "engine/duplicate_counter.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <span>
#include <stdexcept>

namespace paradox {

namespace {

constexpr std::uint32_t kBuckets = 1u << 16;                 // one per value of a key's upper 16 bits
constexpr std::size_t kWords = (std::size_t{1} << 16) / 64;  // 64-bit words of one bitmap
// Seen + seen twice: 16 KiB, counted from the start (the second is made when first needed).
constexpr std::size_t kBitmapBytes = 2 * kWords * sizeof(std::uint64_t);
// The most a list of lower halves holds: beyond it, a growing list (which counts twice its capacity,
// see Bucket::bytes) would count as more than bitmaps take. A later pass makes a bucket with more
// keys than this with bitmaps at once, one with fewer as a list of exactly its keys.
constexpr std::size_t kListMax = kBitmapBytes / (2 * sizeof(std::uint16_t));
// On the first pass a list turns into bitmaps sooner: a bucket that has met this many keys is mostly
// one whose values are dense (auto-increment values are), and a list costs a call per key and copies
// as it grows. Lists of buckets that stay sparse (a few hundred keys each) are not affected.
constexpr std::size_t kFirstPassListMax = kListMax / 4;
constexpr std::size_t kListFirst = 16;
// How far ahead addScattered fetches bitmap words.
constexpr std::size_t kAhead = 16;

// A hint to bring the cache line of `word` in before it is read; it changes nothing else.
inline void prefetch(const std::uint64_t* word) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(word);
#else
    (void)word;
#endif
}

}  // namespace

// The keys met in one bucket: the lower 16 bits of each, listed (possibly several times) until there
// are kFirstPassListMax of them on the first pass, then two bitmaps: bit n of `seen` set when n was
// met, bit n of `twice` set when n was met again. `twice` is made at the first key met again (a sound
// table never needs it), but the budget counts it from the start, so that a duplicate never has to
// find room.
struct DuplicateCounter::Bucket {
    std::vector<std::uint16_t> list;
    std::unique_ptr<std::uint64_t[]> seen;
    std::unique_ptr<std::uint64_t[]> twice;
    std::uint64_t duplicates = 0;  // keys met again, once each (bitmap form only)
    // Keys added while the bucket is a list; with bitmaps, the keys met again, each time (together
    // with the bits of `seen`, the keys added: no count per key on the way that most keys take).
    std::uint32_t keys = 0;
    std::uint32_t repeats = 0;
    // Reserved for its known number of keys, so it never grows. A list that grows leaves its earlier,
    // smaller arrays behind in the heap; when many lists grow side by side (keys spread evenly), those
    // holes are not reused and the heap holds about twice the lists: a growing list counts double.
    bool exact = false;

    std::uint32_t keysAdded() const noexcept {
        if (!seen) {
            return keys;
        }
        std::uint32_t added = repeats;
        for (std::size_t word = 0; word < kWords; ++word) {
            added += static_cast<std::uint32_t>(std::popcount(seen[word]));
        }
        return added;
    }

    std::size_t bytes() const noexcept {
        if (seen) {
            return kBucketOverhead + kBitmapBytes;
        }
        return kBucketOverhead + list.capacity() * sizeof(std::uint16_t) * (exact ? 1 : 2);
    }

    void mark(std::uint16_t low) {
        const std::size_t word = low / 64;
        const std::uint64_t bit = std::uint64_t{1} << (low % 64);
        if ((seen[word] & bit) == 0) {
            seen[word] |= bit;
        } else {
            markAgain(low);
        }
    }

    void markAgain(std::uint16_t low) {
        ++repeats;
        if (!twice) {
            twice = std::make_unique<std::uint64_t[]>(kWords);  // zeroed
        }
        const std::size_t word = low / 64;
        const std::uint64_t bit = std::uint64_t{1} << (low % 64);
        if ((twice[word] & bit) == 0) {
            twice[word] |= bit;
            ++duplicates;
        }
    }

    void toBitmaps() {
        seen = std::make_unique<std::uint64_t[]>(kWords);  // zeroed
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

void DuplicateCounter::watchOrder(std::span<const std::uint32_t> keys, bool rising) {
    if (rising && (!seenAny_ || keys.front() > previous_)) {
        previous_ = keys.back();
        previousCounted_ = false;
        seenAny_ = true;
        return;
    }
    for (const std::uint32_t key : keys) {
        watchOrder(key);
        if (!inOrder_) {
            return;
        }
    }
}

void DuplicateCounter::add(std::uint32_t key) {
    add(std::span<const std::uint32_t>(&key, 1));
}

void DuplicateCounter::add(std::span<const std::uint32_t> keys) {
    if (done_) {
        throw std::logic_error("DuplicateCounter::add after the answer is complete");
    }
    if (keys.empty()) {
        return;
    }
    // The keys of a block of a table in order rise throughout; keys out of order stop this test at
    // once.
    bool rising = true;
    for (std::size_t at = 1; at < keys.size(); ++at) {
        if (keys[at] <= keys[at - 1]) {
            rising = false;
            break;
        }
    }
    if (passes_ == 0 && inOrder_) {
        watchOrder(keys, rising);
    }
    // Until a bucket has bitmaps there is no table of them (a small table never needs one).
    while (!seen_ && !keys.empty()) {
        addToList(keys.front());
        keys = keys.subspan(1);
    }
    if (keys.empty()) {
        return;
    }
    if (rising) {
        addRising(keys);
    } else {
        addScattered(keys);
    }
}

// Most keys land in a bucket that has its bitmaps: one bit to test and set, found through seen_. A key
// whose bucket has none goes to addToList (which may change the buckets), a key met again to metAgain.

void DuplicateCounter::addRising(std::span<const std::uint32_t> keys) {
    // Rising keys fill the words of a bitmap one after the other: the bits of one word are gathered in
    // a register and merged into the bitmap together, where a bit already set is a key met again.
    std::uint64_t* const* const seen = seen_.get();
    const auto merge = [this](std::uint64_t* bitmap, std::uint32_t wordKeys, std::uint64_t fresh) {
        std::uint64_t& word = bitmap[wordKeys & (kWords - 1)];
        for (std::uint64_t again = word & fresh; again != 0; again &= again - 1) {
            metAgain(wordKeys << 6 | static_cast<std::uint32_t>(std::countr_zero(again)));
        }
        word |= fresh;
    };
    const std::size_t count = keys.size();
    std::size_t at = 0;
    while (at < count) {
        const std::uint32_t id = keys[at] >> 16;
        std::uint64_t* const bitmap = seen[id];
        if (bitmap == nullptr) {
            addToList(keys[at]);
            ++at;
            continue;
        }
        // The keys of this bucket from `at` on, word by word.
        std::uint32_t wordKeys = keys[at] >> 6;
        std::uint64_t fresh = 0;
        for (; at < count; ++at) {
            const std::uint32_t key = keys[at];
            if (key >> 6 != wordKeys) {
                merge(bitmap, wordKeys, fresh);
                if (key >> 16 != id) {
                    break;
                }
                wordKeys = key >> 6;
                fresh = 0;
            }
            fresh |= std::uint64_t{1} << (key & 63);
        }
        if (at == count) {
            merge(bitmap, wordKeys, fresh);
        }
    }
}

void DuplicateCounter::addScattered(std::span<const std::uint32_t> keys) {
    // The word of the last key stays in `bits` while the keys after it fall in the same word (keys
    // mostly in order, with a few repeated or out of place), and goes back to the bitmap as soon as a
    // key falls elsewhere, so before every call that may change the buckets. Keys out of order miss
    // the cache once the bitmaps outgrow it: the word of the key kAhead places on is asked for early,
    // so that more of those waits overlap.
    std::uint64_t* const* const seen = seen_.get();
    constexpr std::uint32_t kNoWord = ~std::uint32_t{0};  // above every key >> 6
    std::uint64_t spare = 0;
    std::uint64_t* word = &spare;
    std::uint64_t bits = 0;
    std::uint32_t wordKeys = kNoWord;  // key >> 6 of the keys in `word`
    const std::size_t count = keys.size();
    for (std::size_t at = 0; at < count; ++at) {
        if (at + kAhead < count) {
            const std::uint32_t ahead = keys[at + kAhead];
            if (const std::uint64_t* bitmap = seen[ahead >> 16]; bitmap != nullptr) {
                prefetch(bitmap + ((ahead >> 6) & (kWords - 1)));
            }
        }
        const std::uint32_t key = keys[at];
        if (key >> 6 != wordKeys) {
            *word = bits;
            std::uint64_t* const bitmap = seen[key >> 16];
            if (bitmap == nullptr) [[unlikely]] {
                word = &spare;
                wordKeys = kNoWord;
                addToList(key);
                continue;
            }
            word = bitmap + ((key >> 6) & (kWords - 1));
            bits = *word;
            wordKeys = key >> 6;
        }
        const std::uint64_t bit = std::uint64_t{1} << (key & 63);
        if ((bits & bit) != 0) [[unlikely]] {
            metAgain(key);
        }
        bits |= bit;
    }
    *word = bits;
}

void DuplicateCounter::showBitmap(std::uint32_t id, std::uint64_t* bitmap) {
    if (!seen_) {
        seen_ = std::make_unique<std::uint64_t*[]>(kBuckets);  // all null
    }
    seen_[id] = bitmap;
}

void DuplicateCounter::metAgain(std::uint32_t key) {
    findBucket(key >> 16)->markAgain(static_cast<std::uint16_t>(key & 0xFFFF));
}

void DuplicateCounter::addToList(std::uint32_t key) {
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
    const auto low = static_cast<std::uint16_t>(key & 0xFFFF);
    if (bucket->seen) {
        bucket->mark(low);  // a bucket just made with bitmaps in a planned pass
        return;
    }
    ++bucket->keys;
    std::vector<std::uint16_t>& list = bucket->list;
    if (list.size() == list.capacity()) {
        const std::size_t before = bucket->bytes();
        if (list.size() >= (passes_ == 0 ? kFirstPassListMax : kListMax)) {
            // The bitmaps replace the list; on the first pass they take more than it.
            if (!makeRoom(kBucketOverhead + kBitmapBytes - before, id)) {
                return;  // this bucket was dropped, as below
            }
            bucket->toBitmaps();
            showBitmap(id, bucket->seen.get());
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

DuplicateCounter::Bucket* DuplicateCounter::findBucket(std::uint32_t id) {
    if (index_) {
        return index_[id];
    }
    const auto found = buckets_.find(id);
    return found == buckets_.end() ? nullptr : &found->second;
}

DuplicateCounter::Bucket* DuplicateCounter::bucketFor(std::uint32_t id) {
    Bucket* bucket = findBucket(id);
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
            bucket->seen = std::make_unique<std::uint64_t[]>(kWords);  // zeroed
            showBitmap(id, bucket->seen.get());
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
        counts_[bucket->first] += bucket->second.keysAdded();
    }
    until_ = bucket->first;
    bytes_ -= bucket->second.bytes();
    if (index_) {
        index_[bucket->first] = nullptr;
    }
    if (seen_) {
        seen_[bucket->first] = nullptr;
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
            if (bucket.seen) {
                const std::uint64_t* twice = bucket.twice.get();
                for (std::size_t word = 0; twice != nullptr && word < kWords && smallest_.size() < kShown;
                     ++word) {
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
    for (const auto& [id, bucket] : buckets_) {
        if (seen_) {
            seen_[id] = nullptr;
        }
    }
    buckets_.clear();
    index_.reset();
    bytes_ = 0;
    cached_ = nullptr;
    return done_;
}

}  // namespace paradox
