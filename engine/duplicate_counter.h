// Finds the 32-bit keys that occur more than once in a sequence that can be read again from the start
// (the auto-increment images of a table, in chain order), exactly and within a fixed memory budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/helper_thread.h"
#include "engine/bitmap_block.h"

namespace paradox {

// A number per bucket, 16 to a cache line: the two shares of a batch of the duplicate counter (see
// below) take the buckets 16 at a time, so that no line is written by both threads.
class BucketCounts {
  public:
    bool empty() const noexcept { return lines_.empty(); }
    // Zero for each of `buckets` buckets.
    void assign(std::size_t buckets) { lines_.assign((buckets + 15) / 16, Line{}); }
    std::uint32_t& operator[](std::size_t bucket) noexcept {
        return lines_[bucket / 16].numbers[bucket % 16];
    }

  private:
    struct alignas(64) Line {
        std::uint32_t numbers[16];
    };
    std::vector<Line> lines_;
};

// Usage: add() every key of the sequence, then finishPass(); while that returns false, add() every key
// of the same sequence again and call finishPass() again. Then duplicatedKeys() and smallestDuplicates()
// hold the answer. Keys may be added one at a time or in batches (a table's block at a time); the
// answer is the same, in any order of the keys.
//
// Most sequences are short (most tables are small): the first pass starts by collecting the keys in a
// plain array, up to kCollectMax of them (and no more than a key per 8 bytes of the budget). A sequence
// that ends within it is answered from that array alone, in the one pass: where the keys lie close
// together (their range at most kDenseSpread times their number) by a bitmap over their range, else by
// a bitmap over a hash of them, sorting (a radix sort, 8 bits at a time) only the few keys that share
// their bit with another. Neither needs the buckets below, whose slots span the
// whole key range for a few keys spread over it. A longer sequence hands the collected keys on to the
// buckets and goes on there.
//
// The key range is cut into 65536 buckets by the keys' upper 16 bits. Auto-increment values are
// dense: they fill the range from the lowest to the highest with few gaps, so on the first pass each
// bucket a key falls in gets a page, a bitmap of its 65536 keys (8 KiB): one bit to test and set per
// key, in any order. The pages are a bitmap over [lowest, highest] made as the keys arrive, so no
// range has to be known or guessed before the walk. A key met again gets a second page of its bucket
// (`twice`); a sound table never has one. Before its page, a bucket lists its first kFewKeys keys in
// its slot; the next one, or one met again, makes the page: keys spread thinly over the range (a few
// in each bucket) need no pages.
//
// When the pages would take more than the budget (more than 134 million values apart with the health
// check's budget, or values spread thinly over the 32-bit range), the buckets met after that wait:
// the first pass only counts their keys. Each pass after it takes the waiting buckets from the lowest
// on, as many as fit the budget by those counts: a bucket of more than kListMax keys as a page, any
// other as a list of exactly its keys' lower 16 bits (2 bytes a key, a quarter of a page at most), all
// lists in one array; a list's repeated keys are found after the pass. The sequence must be the same
// on every pass; keys beyond a list's count (a sequence that changed) are left out.
//
// Two threads: once the keys are no longer collected, a machine with a second processor walks each
// batch of keys in two shares at once, one on a helper thread, by bucket (the keys of every fourth
// run of 16 buckets on the caller's thread, which also reads the table, the rest on the helper's; in
// a pass of lists only, all on the helper's), while the caller goes on to the next batch. A share
// only sets bits on its buckets' pages, counts the keys of its waiting buckets or writes its buckets'
// lists, which no other share touches; every key that needs more (a page made, a key met again) is
// added after the share, on the caller's thread, with the helper at rest. The answer is the same on
// one thread: only the order in which the keys are added changes.
//
// Memory: pages and lists at most the budget less a ninth, `twice` pages at most a ninth (so a
// table with values held twice all over its range may wait for later passes where a sound one does
// not); peakBytes() counts both. Besides the budget: two batches of keys (1 MiB) and the keys the
// shares hand on; a slot per bucket the keys reach (its page, the first keys and a state, 16 bytes,
// and its page's bitmap, 8: up to 1.5 MiB, and for a moment the slots grown from; the largest slots
// of the last counter on a thread are kept for the next one); a small block of bookkeeping per page;
// once buckets wait, a count and a list position per bucket (512 KiB). The block that holds the
// pages and lists (the budget less a ninth, and a page) also stays with the thread after the counter:
// only the part the walks touched takes memory.
//
// Passes: one when the pages fit the budget (dense keys: up to 2^27 keys with the health check's 18
// MiB, in any order). Otherwise the first pass, then at most need / (budget * 8/9 - 8 KiB) + 1
// passes (plus one for each bucket that needs its `twice` page beyond a ninth of the budget), where
// need = the sum over the waiting buckets of min(2 bytes per key, 8 KiB). Each pass adds every key
// again, so its time is one more walk over the sequence.
class DuplicateCounter {
  public:
    // How many of the duplicated keys are kept to be shown.
    static constexpr std::size_t kShown = 3;
    // Keys per bucket, and the bytes of a page (a bitmap of them).
    static constexpr std::size_t kBucketKeys = std::size_t{1} << 16;
    static constexpr std::size_t kPageBytes = kBucketKeys / 8;
    // A waiting bucket of more keys than this is made a page, one of fewer a list.
    static constexpr std::size_t kListMax = kPageBytes / sizeof(std::uint16_t);
    // The smallest budget taken: eight pages and one `twice` page, so every pass settles a bucket.
    static constexpr std::size_t kMinBudget = 9 * kPageBytes;
    // The most keys collected before the buckets are used, and how far apart they may lie (their
    // range against their number) to be answered by a bitmap rather than by sorting.
    static constexpr std::size_t kCollectMax = std::size_t{1} << 20;
    static constexpr std::size_t kDenseSpread = 16;

    // `collectMax` lowers the number of keys collected (0: the buckets from the first key on).
    // `oneThread` keeps every walk on the caller's thread, also where a second processor is free.
    explicit DuplicateCounter(std::size_t memoryBudget,
                              std::size_t collectMax = kCollectMax,
                              bool oneThread = false);
    ~DuplicateCounter();
    DuplicateCounter(const DuplicateCounter&) = delete;
    DuplicateCounter& operator=(const DuplicateCounter&) = delete;

    void add(std::uint32_t key);
    // The same for each key of `keys`, in their order: the way to add many.
    void add(std::span<const std::uint32_t> keys);
    // Ends a pass over the sequence. True when the answer is complete; false when the same sequence
    // has to be added again (every key, as before).
    bool finishPass();

    // Keys that occur more than once (each counted once, however often it occurs).
    std::uint64_t duplicatedKeys() const noexcept { return duplicated_; }
    // The smallest of them, ascending, at most kShown.
    const std::vector<std::uint32_t>& smallestDuplicates() const noexcept { return smallest_; }
    // Passes finished so far.
    unsigned passes() const noexcept { return passes_; }
    // The most memory pages and lists held at once, as counted against the budget.
    std::size_t peakBytes() const noexcept { return peak_; }

  private:
    struct Page;
    enum class State : std::uint8_t {
        Unmet,    // no page yet, its first keys listed in its slot (first pass only)
        Page,     // a page in this pass
        List,     // a list in this pass
        Waiting,  // its keys counted, for a later pass
        Done,     // settled
    };
    static constexpr std::uint8_t kFewKeys = 3;
    // A bucket: its page (owned: made by makePage, freed by dropPage), its first keys, its state. All
    // zero is a bucket that met no key. The page's `seen` bitmap, in the block, is in seen_.
    struct Slot {
        Page* page;
        std::uint16_t lows[kFewKeys];
        std::uint8_t count;
        State state;
    };

    // The keys in the buckets (add() once the keys are no longer collected).
    void addToBuckets(std::span<const std::uint32_t> keys);
    // The same for keys of which most fall in this pass's buckets.
    void addEach(std::span<const std::uint32_t> keys);
    // The walk of addEach over the pages: sets each key's bit, and hands each key it cannot settle so
    // to other(key, hasPage) (a key without a page in this pass, or whose bit was already set).
    template <typename Other>
    void walkPages(std::span<const std::uint32_t> keys, Other&& other);
    // The keys of batch_ in two shares at once (see above), the helper's on the helper thread, while
    // the caller goes on to the next batch once it has walked its own. The keys a share cannot settle
    // (see walkPages and settleWithoutPage) are added by settleHelper(), one at a time, once the
    // helper has ended.
    void addBatch();
    // Walks the caller's share of posted_, or the helper's; the keys it cannot settle go to its
    // handed_.
    void walkShare(bool helpers);
    // Waits for the helper's share of the batch before, then adds the keys both shares handed on.
    void settleHelper();
    // The same for the keys of a pass that holds lists only (of this pass's buckets or not).
    void addToLists(std::span<const std::uint32_t> keys) noexcept;
    // Puts `low` at the end of the list of bucket `id` while the count of the first pass leaves room;
    // keys beyond it (a sequence that changed) are left out.
    void appendToList(std::uint32_t id, std::uint16_t low) noexcept;
    // Ends the collecting: the keys collected go to the buckets, as do all keys after them.
    void spill();
    // The answer from the collected keys alone.
    void settleCollected();
    // A key whose bucket has no page in this pass (or whose page was just given up).
    void addWithoutPage(std::uint32_t key);
    // The same where it changes no state but its bucket's (a waiting bucket's count, a list): true
    // when the key is settled so, false when addWithoutPage must make a page or list it in its slot.
    // A share may call it for its buckets' keys.
    bool settleWithoutPage(std::uint32_t key) noexcept;
    // A key whose bit was already set; false when its bucket gave up its page for lack of room for
    // `twice` (the bucket then waits).
    bool metAgain(std::uint32_t key);
    Slot& slot(std::uint32_t id) noexcept { return slots_[id - base_]; }
    // Grows slots_ to hold bucket `id`.
    void reach(std::uint32_t id);
    Page* makePage(std::uint32_t id);
    void dropPage(std::uint32_t id) noexcept;
    // Frees the page of bucket `id` and lets the bucket wait for a later pass.
    void wait(std::uint32_t id);
    void settlePage(std::uint32_t id);
    void settleList(std::uint32_t id, std::span<const std::uint16_t> lows);
    // Chooses the waiting buckets of the next pass; false when none is left.
    bool planPass();
    void offer(std::uint32_t key);
    void charge();

    std::size_t pageBudget_;
    std::size_t twiceBudget_;
    std::size_t pageBytes_ = 0;  // pages and lists
    std::size_t twiceBytes_ = 0;
    std::size_t peak_ = 0;
    // The slots of the buckets from base_ on, as far as keys reached on the first pass: grown (to
    // twice its size at least) when a key falls outside, so that a table whose values lie close
    // together needs only a few.
    std::vector<Slot> slots_;
    std::uint32_t base_ = 0;
    // The `seen` bitmap of each slot's page (null without one), apart from the slots: the walk looks a
    // key's bucket up here, and 8 bytes a bucket keep the buckets of 16 MiB of pages in 16 KiB.
    std::vector<std::uint64_t*> seen_;
    std::uint64_t*& seenOf(std::uint32_t id) noexcept { return seen_[id - base_]; }
    // Keys of each waiting bucket (counted on the first pass), and in a pass with lists the room
    // left in each list; where each list's next key goes in lists_.
    BucketCounts counts_;
    BucketCounts next_;
    // The lists and the `seen` bitmaps of a pass in one block (the lists first, then the pages, the
    // places freed among them used first): room for the whole budget and a page, taken when the first
    // page or list is made from the block the last counter on this thread left (a folder's tables are
    // checked one after another, and fresh memory costs the system's work for every page of it), and
    // left for the next counter at the end.
    void takeBlock();
    BitmapBlock block_;
    std::size_t pagesStart_ = 0;
    std::size_t pagesMade_ = 0;
    std::vector<std::uint64_t*> freePages_;
    std::uint16_t* lists_ = nullptr;
    // The buckets this pass takes lie in [from_, until_); keys of other buckets are passed over at
    // once.
    std::uint32_t from_ = 0;
    std::uint32_t until_ = 0;
    // This pass's buckets made no page: all are lists (keys spread thinly over the range). Then
    // counts_ is zero for every bucket of the range but the lists.
    bool listsOnly_ = false;

    // Once the keys are no longer collected, where the machine has a second processor: the keys in
    // batches of kBatch, each walked in two shares (addBatch). A batch of which more than an eighth
    // could not be settled in the shares (keys spread thinly, their buckets' first keys) ends the
    // shares for the pass; the next pass starts them again.
    static constexpr std::size_t kBatch = std::size_t{1} << 17;
    std::unique_ptr<HelperThread> helper_;
    std::function<void()> helperJob_;  // walkShare(true)
    bool shares_ = false;
    bool helperRuns_ = false;
    std::vector<std::uint32_t> batch_;   // the keys added since the last batch
    std::vector<std::uint32_t> posted_;  // the batch the shares walk
    // The keys each share could not settle: the caller's, the helper's.
    std::vector<std::uint32_t> handed_[2];

    // The keys of the first pass while they are collected (see above), at most collectMax_.
    std::vector<std::uint32_t> collected_;
    std::size_t collectMax_;
    bool oneThread_;
    bool collecting_ = true;

    std::uint64_t duplicated_ = 0;
    std::vector<std::uint32_t> smallest_;
    unsigned passes_ = 0;
    bool done_ = false;
};

}  // namespace paradox
