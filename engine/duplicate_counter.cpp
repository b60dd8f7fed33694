// Counting duplicated keys in bounded memory: a page of bits per bucket of keys met, and lists of the
// keys of the buckets that had to wait.
#include "engine/duplicate_counter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

namespace paradox {

namespace {

constexpr std::uint32_t kBuckets = 1u << 16;
constexpr std::size_t kWords = DuplicateCounter::kBucketKeys / 64;  // 64-bit words of a page
// How far ahead add() asks for the page word of a key: far enough for a miss of the cache (and of the
// address translation) to end before its key comes. On shuffled values over 16 MiB of pages 16 keys
// ahead took 4.3-5.0 times the scan, 48 to 128 ahead 3.3-3.9.
constexpr std::size_t kAhead = 64;
// The shares of a batch (see the header) take the buckets 16 at a time, the caller's every fourth run
// of them: the counts of 16 buckets fill a cache line, so that the two threads never write one.
constexpr std::uint32_t kShareBits = 0x30;  // a bucket's run of 16, of four

// A hint to bring the cache line of `word` in before it is read; it changes nothing else.
inline void prefetch(const void* word) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(word);
#else
    (void)word;
#endif
}

std::uint32_t bucketOf(std::uint32_t key) noexcept {
    return key >> 16;
}

// A key's word in its page, and its bit in that word.
std::size_t wordOf(std::uint32_t key) noexcept {
    return (key >> 6) & (kWords - 1);
}
std::uint64_t bitOf(std::uint32_t key) noexcept {
    return std::uint64_t{1} << (key & 63);
}

// True when the 64 keys from `keys` are keys[0], keys[0] + 1, ..., keys[0] + 63: one pass without a
// branch, which the compiler makes a few vector instructions.
bool fillsWord(const std::uint32_t* keys) noexcept {
    std::uint32_t differ = 0;
    for (std::uint32_t at = 0; at < 64; ++at) {
        differ |= keys[at] ^ (keys[0] + at);
    }
    return differ == 0;
}

// Bit `at` of two bitmaps of 32-bit words: set in `seen` the first time, in `twice` the second. True
// only the second time.
bool markSecond(std::uint32_t* seen, std::uint32_t* twice, std::uint32_t at) noexcept {
    const std::uint32_t bit = std::uint32_t{1} << (at & 31);
    if ((seen[at >> 5] & bit) == 0) {
        seen[at >> 5] |= bit;
        return false;
    }
    if ((twice[at >> 5] & bit) != 0) {
        return false;
    }
    twice[at >> 5] |= bit;
    return true;
}

}  // namespace

// Bit n of `seen` is set when key (bucket << 16 | n) was met; bit n of `twice` when it was met again.
// `repeats` counts the keys met again, each time: with the bits of `seen`, the keys the bucket met.
struct DuplicateCounter::Page {
    std::unique_ptr<std::uint64_t[]> twice;
    std::uint32_t repeats = 0;

    std::uint32_t keysMet(const std::uint64_t* seen) const noexcept {
        std::uint32_t met = repeats;
        for (std::size_t at = 0; at < kWords; ++at) {
            met += static_cast<std::uint32_t>(std::popcount(seen[at]));
        }
        return met;
    }
};

namespace {

// The arrays of the last counter to end on this thread, for the next one (a folder's tables are
// checked one after another, and fresh memory costs the system's work for every page of it): the
// collected keys, and the room to sort them in or to hold their bitmaps.
std::vector<std::uint32_t>& spareCollected() {
    thread_local std::vector<std::uint32_t> spare;
    return spare;
}
std::vector<std::uint32_t>& spareScratch() {
    thread_local std::vector<std::uint32_t> spare;
    return spare;
}

// Keeps the larger of `vector` and the spare one as the spare.
void giveBack(std::vector<std::uint32_t>& vector, std::vector<std::uint32_t>& spare) noexcept {
    if (vector.capacity() > spare.capacity()) {
        spare.swap(vector);
    }
}

// Sorts `keys` ascending, 8 bits at a time from the lowest, through `scratch` (resized to them); a
// byte all keys share takes no round.
void radixSort(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& scratch) {
    scratch.resize(keys.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        std::size_t counts[256] = {};
        for (const std::uint32_t key : keys) {
            ++counts[(key >> shift) & 0xFF];
        }
        if (counts[(keys.front() >> shift) & 0xFF] == keys.size()) {
            continue;
        }
        std::size_t next = 0;
        for (std::size_t& count : counts) {
            const std::size_t here = count;
            count = next;
            next += here;
        }
        for (const std::uint32_t key : keys) {
            scratch[counts[(key >> shift) & 0xFF]++] = key;
        }
        keys.swap(scratch);
    }
}

}  // namespace

DuplicateCounter::DuplicateCounter(std::size_t memoryBudget, std::size_t collectMax, bool oneThread)
    : pageBudget_(std::max(memoryBudget, kMinBudget) - std::max(memoryBudget, kMinBudget) / 9),
      twiceBudget_(std::max(memoryBudget, kMinBudget) / 9),
      until_(kBuckets),
      // A collected key takes 4 bytes, and as much again to sort it or for its bitmaps.
      collectMax_(std::min(collectMax, std::max(memoryBudget, kMinBudget) / 8)),
      oneThread_(oneThread) {
    collected_.swap(spareCollected());
    collected_.clear();
    collected_.reserve(collectMax_);
}

void DuplicateCounter::settleCollected() {
    std::vector<std::uint32_t>& keys = collected_;
    const std::size_t count = keys.size();
    if (count < 2) {
        return;
    }
    // Auto-increment values are mostly stored in the order they were given: keys that only ascend
    // are all different, and need nothing more.
    std::size_t ascent = 1;
    while (ascent < count && keys[ascent] > keys[ascent - 1]) {
        ++ascent;
    }
    if (ascent == count) {
        peak_ = std::max(peak_, count * sizeof(std::uint32_t));
        return;
    }
    std::vector<std::uint32_t> scratch;
    scratch.swap(spareScratch());
    // The keys before the first descent ascend: the lowest of them is the first, the highest the last.
    std::uint32_t lowest = keys[0];
    std::uint32_t highest = keys[ascent - 1];
    for (std::size_t at = ascent; at < count; ++at) {
        lowest = std::min(lowest, keys[at]);
        highest = std::max(highest, keys[at]);
    }
    const std::uint32_t base = lowest;
    const std::uint64_t range = std::uint64_t{highest} - base + 1;
    if (range <= kDenseSpread * count) {
        // Close together: a bit per key of the range in `seen`, and in `twice` for a key met again.
        const auto words = static_cast<std::size_t>((range + 31) / 32);
        scratch.assign(2 * words, 0);
        std::uint32_t* const seen = scratch.data();
        std::uint32_t* const twice = seen + words;
        for (const std::uint32_t key : keys) {
            if (markSecond(seen, twice, key - base)) {
                offer(key);
            }
        }
    } else {
        // Spread: the same two bitmaps over a hash of the keys, 8 to 16 bits per key. Only a key whose
        // bit is set in `twice` can be held more than once: the keys met again, and the few others (about
        // one in eight) that share a bit with another key. Those alone are kept and sorted, where a key
        // held more than once is a run of equal keys.
        unsigned bits = 6;
        while ((std::size_t{1} << bits) < 8 * count) {
            ++bits;
        }
        const std::size_t words = (std::size_t{1} << bits) / 32;
        scratch.assign(2 * words, 0);
        peak_ = std::max(peak_, (count + scratch.size()) * sizeof(std::uint32_t));
        std::uint32_t* const seen = scratch.data();
        std::uint32_t* const twice = seen + words;
        // Fibonacci hashing: the top bits of the key times 2^32 divided by the golden ratio.
        const auto slotOf = [shift = 32 - bits](std::uint32_t key) {
            return static_cast<std::uint32_t>(key * 0x9E3779B1u) >> shift;
        };
        for (const std::uint32_t key : keys) {
            markSecond(seen, twice, slotOf(key));
        }
        std::size_t kept = 0;
        for (const std::uint32_t key : keys) {
            const std::uint32_t at = slotOf(key);
            if ((twice[at >> 5] & std::uint32_t{1} << (at & 31)) != 0) {
                keys[kept++] = key;
            }
        }
        keys.resize(kept);
        if (kept > 1) {
            radixSort(keys, scratch);
        }
        for (std::size_t at = 1; at < kept; ++at) {
            if (keys[at] == keys[at - 1] && (at == 1 || keys[at - 2] != keys[at])) {
                offer(keys[at]);
            }
        }
    }
    peak_ = std::max(peak_, (count + scratch.size()) * sizeof(std::uint32_t));
    giveBack(scratch, spareScratch());
}

namespace {

// The slots of the last counter to end on this thread, for the next one (a folder's tables are
// checked one after another): fresh memory costs the system's work for every page of it, while the
// slots for keys spread over the whole range take 1.5 MiB.
template <typename Slot>
std::vector<Slot>& spareSlots() {
    thread_local std::vector<Slot> spare;
    return spare;
}

// The same for the block of bitmaps and lists (up to the budget, 20 MiB with the health check's).
BitmapBlock& spareBlock() {
    thread_local BitmapBlock spare;
    return spare;
}

}  // namespace

DuplicateCounter::~DuplicateCounter() {
    helper_.reset();  // first: its last job may still walk the pages
    giveBack(collected_, spareCollected());
    for (const Slot& entry : slots_) {
        delete entry.page;
    }
    if (slots_.capacity() > spareSlots<Slot>().capacity()) {
        spareSlots<Slot>().swap(slots_);
    }
    if (block_.size() > spareBlock().size()) {
        spareBlock() = std::move(block_);
    }
}

void DuplicateCounter::takeBlock() {
    // The pages and lists of a pass take at most the budget, and the lists' end is rounded up to a
    // page: the budget and one page.
    const std::size_t bytes = (pageBudget_ / kPageBytes + 1) * kPageBytes;
    if (block_.size() >= bytes) {
        return;
    }
    if (spareBlock().size() >= bytes) {
        block_ = std::move(spareBlock());
    } else {
        block_ = BitmapBlock(bytes);
    }
}

void DuplicateCounter::dropPage(std::uint32_t id) noexcept {
    Slot& entry = slot(id);
    if (entry.page != nullptr) {
        freePages_.push_back(seenOf(id));
    }
    delete entry.page;
    entry.page = nullptr;
    seenOf(id) = nullptr;
}

void DuplicateCounter::reach(std::uint32_t id) {
    const auto size = static_cast<std::uint32_t>(slots_.size());
    std::uint32_t low = slots_.empty() ? id : std::min(base_, id);
    std::uint32_t high = slots_.empty() ? id + 1 : std::max(base_ + size, id + 1);
    // Twice what the keys need (16 slots at first), in the direction of the growth, within the 65536
    // buckets: keys in any order grow the slots a few times only.
    const std::uint32_t want = std::min(kBuckets, std::max(16u, 2 * (high - low)));
    if (id < base_) {
        low = high >= want ? high - want : 0;
        high = std::min(kBuckets, low + want);
    } else {
        high = std::min(kBuckets, low + want);
        low = high - want;
    }
    std::vector<Slot> grown;
    if (spareSlots<Slot>().capacity() >= high - low) {
        grown.swap(spareSlots<Slot>());
    }
    grown.assign(high - low, Slot{});
    if (!slots_.empty()) {
        std::copy(slots_.begin(), slots_.end(), grown.begin() + (base_ - low));
    }
    slots_.swap(grown);
    std::vector<std::uint64_t*> seen(high - low, nullptr);
    std::copy(seen_.begin(), seen_.end(), seen.begin() + (base_ - low));
    seen_.swap(seen);
    base_ = low;
    if (grown.capacity() > spareSlots<Slot>().capacity()) {
        spareSlots<Slot>().swap(grown);
    }
}

void DuplicateCounter::add(std::uint32_t key) {
    add(std::span<const std::uint32_t>(&key, 1));
}

void DuplicateCounter::add(std::span<const std::uint32_t> keys) {
    if (done_) {
        throw std::logic_error("DuplicateCounter::add after the answer is complete");
    }
    if (collecting_) {
        if (keys.size() <= collectMax_ - collected_.size()) {
            collected_.insert(collected_.end(), keys.begin(), keys.end());
            return;
        }
        spill();
    }
    if (shares_) {
        batch_.insert(batch_.end(), keys.begin(), keys.end());
        if (batch_.size() >= kBatch) {
            addBatch();
        }
        return;
    }
    addToBuckets(keys);
}

void DuplicateCounter::spill() {
    collecting_ = false;
    addToBuckets(collected_);
    helper_ = oneThread_ ? nullptr : HelperThread::start();
    shares_ = helper_ != nullptr;
    helperJob_ = [this] { walkShare(true); };
    // Freed, not kept for the next counter: a sequence this long needs the budget for its pages.
    std::vector<std::uint32_t>().swap(collected_);
}

void DuplicateCounter::addToBuckets(std::span<const std::uint32_t> keys) {
    if (until_ - from_ == kBuckets) {
        addEach(keys);
        return;
    }
    if (listsOnly_) {
        addToLists(keys);
        return;
    }
    // A pass that takes some of the buckets: most keys belong to other passes, so the keys of its
    // buckets are picked out first, a run at a time, without a branch per key.
    const std::uint32_t lowest = from_ << 16;
    const std::uint64_t width = std::uint64_t{until_ - from_} << 16;
    std::array<std::uint32_t, 1024> picked;
    for (std::size_t at = 0; at < keys.size();) {
        const std::size_t end = std::min(keys.size(), at + picked.size());
        std::size_t count = 0;
        for (; at < end; ++at) {
            picked[count] = keys[at];
            count += std::uint64_t{keys[at] - lowest} < width ? 1 : 0;
        }
        addEach(std::span<const std::uint32_t>(picked.data(), count));
    }
}

void DuplicateCounter::addBatch() {
    settleHelper();
    if (!shares_) {
        addToBuckets(batch_);
        batch_.clear();
        return;
    }
    posted_.swap(batch_);
    helper_->post(helperJob_);
    helperRuns_ = true;
    walkShare(false);
}

void DuplicateCounter::walkShare(bool helpers) {
    const std::uint32_t from = from_;
    const std::uint32_t buckets = until_ - from_;
    std::vector<std::uint32_t>& handed = handed_[helpers ? 1 : 0];
    handed.clear();
    // A pass of lists only is mostly picking out its keys, as costly as reading the table: there the
    // helper takes every bucket, and the caller reads the next batch meanwhile.
    if (listsOnly_) {
        if (helpers) {
            addToLists(posted_);
        }
        return;
    }
    // The share's keys picked out a run at a time, without a branch per key; a run long enough that
    // the look-ahead of walkPages reaches past the end of few of them.
    std::array<std::uint32_t, 8192> picked;
    for (std::size_t at = 0; at < posted_.size();) {
        const std::size_t end = std::min(posted_.size(), at + picked.size());
        std::size_t count = 0;
        for (; at < end; ++at) {
            const std::uint32_t key = posted_[at];
            picked[count] = key;
            count += bucketOf(key) - from < buckets && ((bucketOf(key) & kShareBits) != 0) == helpers ? 1 : 0;
        }
        walkPages(std::span<const std::uint32_t>(picked.data(), count), [&](std::uint32_t key, bool hasPage) {
            if (hasPage || !settleWithoutPage(key)) {
                handed.push_back(key);
            }
        });
    }
}

void DuplicateCounter::settleHelper() {
    if (!helperRuns_) {
        return;
    }
    helperRuns_ = false;
    helper_->wait();
    if (handed_[0].size() + handed_[1].size() > posted_.size() / 8) {
        shares_ = false;
    }
    posted_.clear();
    addEach(handed_[0]);
    addEach(handed_[1]);
}

void DuplicateCounter::addToLists(std::span<const std::uint32_t> keys) noexcept {
    // Every bucket of this pass is a list (or settled, with no room left): each key of the pass goes
    // straight to its bucket's list. Most keys belong to other passes, and a branch that is mostly
    // not taken costs less than picking the keys out first.
    const std::uint32_t from = from_;
    const std::uint32_t buckets = until_ - from_;
    for (const std::uint32_t key : keys) {
        if (bucketOf(key) - from < buckets) {
            appendToList(bucketOf(key), static_cast<std::uint16_t>(key & 0xFFFF));
        }
    }
}

void DuplicateCounter::appendToList(std::uint32_t id, std::uint16_t low) noexcept {
    // counts_ holds the room left in the list (none when the sequence changed).
    if (counts_[id] > 0) {
        --counts_[id];
        lists_[next_[id]++] = low;
    }
}

void DuplicateCounter::addEach(std::span<const std::uint32_t> keys) {
    walkPages(keys, [this](std::uint32_t key, bool hasPage) {
        if (hasPage) {
            metAgain(key);
        } else {
            addWithoutPage(key);
        }
    });
}

template <typename Other>
void DuplicateCounter::walkPages(std::span<const std::uint32_t> keys, Other&& other) {
    // The word of the last key stays in `bits` while the keys after it fall in the same word (keys in
    // order: 64 keys a word), and goes back to its page as soon as a key falls elsewhere, so before
    // every call of `other`, which may change the pages. Keys out of order miss the cache once the
    // pages outgrow it: the word of the key kAhead places on is asked for early, so that those waits
    // overlap.
    std::uint64_t* const* pages = seen_.data();
    std::uint32_t base = base_;
    auto size = static_cast<std::uint32_t>(seen_.size());
    constexpr std::uint32_t kNoWord = ~std::uint32_t{0};  // above every key >> 6
    std::uint64_t spare = 0;
    std::uint64_t* word = &spare;
    std::uint64_t bits = 0;
    std::uint32_t wordKeys = kNoWord;  // key >> 6 of the keys in `word`
    const auto handOver = [&](std::uint32_t key, bool hasPage) {
        *word = bits;
        other(key, hasPage);
        pages = seen_.data();  // may have grown
        base = base_;
        size = static_cast<std::uint32_t>(seen_.size());
        word = &spare;
        bits = 0;
        wordKeys = kNoWord;
    };
    const std::size_t count = keys.size();
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint32_t key = keys[at];
        if (key >> 6 == wordKeys) {
            if ((bits & bitOf(key)) != 0) [[unlikely]] {
                handOver(key, true);
                continue;
            }
            bits |= bitOf(key);
            continue;
        }
        *word = bits;
        if (at + kAhead < count) {
            const std::uint32_t ahead = keys[at + kAhead];
            if (bucketOf(ahead) - base < size) {
                if (const std::uint64_t* seen = pages[bucketOf(ahead) - base]; seen != nullptr) {
                    prefetch(seen + wordOf(ahead));
                }
            }
        }
        const std::uint32_t at_slot = bucketOf(key) - base;
        std::uint64_t* const seen = at_slot < size ? pages[at_slot] : nullptr;
        if (seen == nullptr) [[unlikely]] {
            word = &spare;
            handOver(key, false);
            continue;
        }
        word = seen + wordOf(key);
        bits = *word;
        wordKeys = key >> 6;
        // Values in order with no gap (a table's records as the application added them) fill a word
        // at a time: 64 keys from the word's first, none of them met yet, are all different.
        if ((key & 63) == 0 && bits == 0 && count - at >= 64 && fillsWord(keys.data() + at)) {
            bits = ~std::uint64_t{0};
            at += 63;
            continue;
        }
        if ((bits & bitOf(key)) != 0) [[unlikely]] {
            handOver(key, true);
            continue;
        }
        bits |= bitOf(key);
    }
    *word = bits;
}

bool DuplicateCounter::settleWithoutPage(std::uint32_t key) noexcept {
    const std::uint32_t id = bucketOf(key);
    if (id - base_ >= slots_.size()) {
        return passes_ > 0;  // no key met it on the first pass (a sequence that changed)
    }
    switch (slot(id).state) {
        case State::Waiting:
            if (passes_ == 0) {
                ++counts_[id];
            }
            return true;
        case State::List:
            appendToList(id, static_cast<std::uint16_t>(key & 0xFFFF));
            return true;
        case State::Done:
        case State::Page:  // gave up its page just now, in metAgain: it waits
            return true;
        case State::Unmet:
            return false;
    }
    return false;
}

void DuplicateCounter::addWithoutPage(std::uint32_t key) {
    if (settleWithoutPage(key)) {
        return;
    }
    const std::uint32_t id = bucketOf(key);
    const auto low = static_cast<std::uint16_t>(key & 0xFFFF);
    if (id - base_ >= slots_.size()) {
        reach(id);
    }
    Slot& entry = slot(id);
    switch (entry.state) {
        case State::Unmet: {
            // A bucket's first keys are listed in its slot, until one repeats or one more comes: keys
            // spread thinly (a few in each bucket) then need no page at all.
            const std::span<const std::uint16_t> listed(entry.lows, entry.count);
            if (entry.count < kFewKeys && std::find(listed.begin(), listed.end(), low) == listed.end()) {
                entry.lows[entry.count++] = low;
                return;
            }
            if (makePage(id) != nullptr) {
                std::uint64_t* const seen = seenOf(id);
                for (const std::uint16_t earlier : listed) {
                    seen[wordOf(earlier)] |= bitOf(earlier);
                }
                if ((seen[wordOf(low)] & bitOf(low)) != 0) {
                    metAgain(key);  // the bucket's first `twice`, within the budget or it waits
                } else {
                    seen[wordOf(low)] |= bitOf(low);
                }
                return;
            }
            // No room: the bucket waits, its keys counted from these on.
            entry.state = State::Waiting;
            if (counts_.empty()) {
                counts_.assign(kBuckets);
            }
            counts_[id] = entry.count + 1u;
            return;
        }
        case State::Waiting:
        case State::List:
        case State::Page:
        case State::Done:
            return;  // settled above
    }
}

bool DuplicateCounter::metAgain(std::uint32_t key) {
    const std::uint32_t id = bucketOf(key);
    Page& page = *slot(id).page;
    ++page.repeats;
    if (!page.twice) {
        if (twiceBytes_ + kPageBytes > twiceBudget_) {
            wait(id);
            return false;
        }
        page.twice = std::make_unique<std::uint64_t[]>(kWords);  // zeroed
        twiceBytes_ += kPageBytes;
        charge();
    }
    page.twice[wordOf(key)] |= bitOf(key);
    return true;
}

DuplicateCounter::Page* DuplicateCounter::makePage(std::uint32_t id) {
    if (pageBytes_ + kPageBytes > pageBudget_) {
        return nullptr;
    }
    std::uint64_t* seen = nullptr;
    if (!freePages_.empty()) {
        seen = freePages_.back();
        freePages_.pop_back();
    } else {
        // Not zeroed before: each page is, when it is made.
        takeBlock();
        seen = reinterpret_cast<std::uint64_t*>(block_.data() + (pagesStart_ + pagesMade_) * kPageBytes);
        ++pagesMade_;
    }
    Slot& entry = slot(id);
    entry.page = new Page();
    seenOf(id) = seen;
    std::fill_n(seen, kWords, std::uint64_t{0});
    entry.state = State::Page;
    pageBytes_ += kPageBytes;
    charge();
    return entry.page;
}

void DuplicateCounter::wait(std::uint32_t id) {
    const Page* page = slot(id).page;
    const std::uint64_t* seen = seenOf(id);
    if (passes_ == 0) {
        // On the first pass the keys it met so far (this one too) are its first count; on a later
        // pass its count is already known.
        if (counts_.empty()) {
            counts_.assign(kBuckets);
        }
        counts_[id] = page->keysMet(seen);
    }
    pageBytes_ -= kPageBytes;
    twiceBytes_ -= page->twice ? kPageBytes : 0;
    dropPage(id);
    slot(id).state = State::Waiting;
}

void DuplicateCounter::charge() {
    peak_ = std::max(peak_, pageBytes_ + twiceBytes_);
}

void DuplicateCounter::offer(std::uint32_t key) {
    ++duplicated_;
    if (smallest_.size() == kShown && key > smallest_.back()) {
        return;
    }
    smallest_.insert(std::upper_bound(smallest_.begin(), smallest_.end(), key), key);
    if (smallest_.size() > kShown) {
        smallest_.pop_back();
    }
}

void DuplicateCounter::settlePage(std::uint32_t id) {
    const Page& page = *slot(id).page;
    if (page.twice) {
        for (std::size_t at = 0; at < kWords; ++at) {
            for (std::uint64_t rest = page.twice[at]; rest != 0; rest &= rest - 1) {
                offer(id << 16 | static_cast<std::uint32_t>(at * 64) |
                      static_cast<std::uint32_t>(std::countr_zero(rest)));
            }
        }
    }
    dropPage(id);
}

void DuplicateCounter::settleList(std::uint32_t id, std::span<const std::uint16_t> lows) {
    // A page's two bitmaps for a moment, on the stack: the list marked in them, then cleared again by
    // the same keys.
    std::uint64_t seen[kWords] = {};
    std::uint64_t twice[kWords] = {};
    for (const std::uint16_t low : lows) {
        const std::uint64_t bit = bitOf(low);
        std::uint64_t& word = seen[wordOf(low)];
        if ((word & bit) != 0 && (twice[wordOf(low)] & bit) == 0) {
            twice[wordOf(low)] |= bit;
            offer(id << 16 | low);
        }
        word |= bit;
    }
}

bool DuplicateCounter::finishPass() {
    if (done_) {
        throw std::logic_error("DuplicateCounter::finishPass after the answer is complete");
    }
    if (!batch_.empty()) {
        addBatch();
    }
    settleHelper();
    ++passes_;
    if (collecting_) {
        settleCollected();
        collecting_ = false;
        done_ = true;
        return true;
    }
    std::size_t listStart = 0;
    const auto end = static_cast<std::uint32_t>(base_ + slots_.size());
    for (std::uint32_t id = std::max(from_, base_); id < std::min(until_, end); ++id) {
        State& state = slot(id).state;
        switch (state) {
            case State::Page:
                settlePage(id);
                state = State::Done;
                if (!counts_.empty()) {
                    counts_[id] = 0;  // a settled bucket has no room (see addToLists)
                }
                break;
            case State::List: {
                // Its keys are the ones stored up to next_ (fewer only when the sequence changed).
                const std::span<const std::uint16_t> lows(lists_ + listStart, next_[id] - listStart);
                settleList(id, lows);
                listStart = next_[id] + counts_[id];
                counts_[id] = 0;
                state = State::Done;
                break;
            }
            case State::Unmet:
                state = State::Done;
                break;
            case State::Waiting:
            case State::Done:
                break;
        }
    }
    pagesStart_ = 0;
    pagesMade_ = 0;
    freePages_.clear();
    pageBytes_ = 0;
    twiceBytes_ = 0;
    done_ = !planPass();
    return done_;
}

bool DuplicateCounter::planPass() {
    // The waiting buckets from the lowest on, as many as fit the budget: each in its final form at
    // once (its count is exact), so none of them has to wait again but for its `twice` page.
    const auto end = static_cast<std::uint32_t>(base_ + slots_.size());
    std::uint32_t id = base_;
    while (id < end && slot(id).state != State::Waiting) {
        ++id;
    }
    if (id == end) {
        return false;
    }
    from_ = id;
    // Which of them fit, then their pages and lists.
    std::size_t planned = 0;
    std::size_t listed = 0;
    for (; id < end; ++id) {
        if (slot(id).state != State::Waiting) {
            continue;
        }
        const std::uint32_t keys = counts_[id];
        const std::size_t need = keys > kListMax ? kPageBytes : std::size_t{keys} * sizeof(std::uint16_t);
        if (planned + need > pageBudget_) {
            break;
        }
        planned += need;
        listed += keys > kListMax ? 0 : keys;
    }
    until_ = id;
    // The lists from the block's start, the pages after them.
    takeBlock();
    lists_ = reinterpret_cast<std::uint16_t*>(block_.data());
    pagesStart_ = (listed * sizeof(std::uint16_t) + kPageBytes - 1) / kPageBytes;
    if (listed > 0 && next_.empty()) {
        next_.assign(kBuckets);
    }
    std::size_t at = 0;
    listsOnly_ = true;
    for (std::uint32_t bucket = from_; bucket < until_; ++bucket) {
        if (slot(bucket).state != State::Waiting) {
            continue;
        }
        if (counts_[bucket] > kListMax) {
            makePage(bucket);
            listsOnly_ = false;
            continue;
        }
        slot(bucket).state = State::List;
        next_[bucket] = static_cast<std::uint32_t>(at);
        at += counts_[bucket];
    }
    pageBytes_ += listed * sizeof(std::uint16_t);
    charge();
    shares_ = helper_ != nullptr;
    return true;
}

}  // namespace paradox
