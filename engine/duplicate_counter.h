// Finds the 32-bit keys that occur more than once in a sequence that can be read again from the start
// (the auto-increment images of a table, in chain order), exactly and within a fixed memory budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace paradox {

// Usage: add() every key of the sequence, then finishPass(); while that returns false, add() every key
// of the same sequence again and call finishPass() again. Then duplicatedKeys() and smallestDuplicates()
// hold the answer. Keys may be added one at a time or in batches (a table's block at a time); the
// answer is the same.
//
// How, in the order it is tried:
//   - Ascending order. On the first pass the counter watches whether each key is at least the one
//     before. If the whole sequence is in ascending order (a table keyed on the field, or filled in
//     order), equal keys are neighbours and the runs of equal keys are the answer: one pass.
//   - Buckets. Also on the first pass, keys are sorted into buckets by their upper 16 bits. A bucket
//     keeps the lower 16 bits of its keys in a list until it has 1024 of them (by then its values are
//     most likely dense, as auto-increment values are), and from then on in two bitmaps of 65536 bits
//     (seen, seen twice), 16 KiB: a bucket never costs more than 16 KiB plus its bookkeeping, and a
//     sparse one (a few keys far apart) only a few bytes per key. When the buckets would take more
//     than the budget, the highest buckets are dropped (their keys are left to a later pass) until
//     they fit: the buckets below always cover every key of their range, so their answer is exact at
//     the end of the pass. From the first drop on, the pass counts the keys of each bucket it leaves
//     for later.
//   - Further passes take the next range of buckets, from the lowest one left, as many as fit the
//     budget by those counts; each bucket is made in its final size at once (a list of exactly its
//     keys up to 4096 keys, else bitmaps).
//
// Speed: most keys land in a bucket with bitmaps, found through a table of the buckets' `seen`
// bitmaps: a bit to test and set, with no call and no count per key. A batch whose keys rise (a block
// of a table in order) is merged into the bitmaps a 64-bit word at a time; any other batch bit by bit,
// asking for the bitmap words of the keys a few places ahead.
// The second bitmap is made at the first key met again, so that a sound table never has it, and lists
// are only the first keys of a bucket. Keys out of order cost a cache miss each once their bitmaps
// outgrow the processor's cache (20 million shuffled keys: 2.4 MiB of bitmaps).
//
// Memory: at most the budget (at least kMinBudget), counted as bitmaps (both, from the start), list capacity
// and a fixed amount per bucket for the map node; a list that grows counts twice its capacity, for the arrays
// it left behind in the heap (see Bucket in the .cpp). Besides the budget: the table of bitmaps (512 KiB,
// once a bucket has them), the counts (256 KiB, once a pass leaves buckets for later), the index (512 KiB,
// with more than kIndexFrom buckets), and for a moment a list and its bitmaps together (2 KiB more).
//
// Passes: one when the keys are in ascending order or all buckets fit the budget. Otherwise the first
// pass, then passes <= need / (budget - 17 KiB) + 1 (each planned pass fills the budget but for at
// most one bucket), where need = the sum over the buckets left by the first pass of kBucketOverhead
// + 2 bytes per key up to 4096 keys, 16 KiB above. With the 16 MiB the health check gives it:
//   - keys 1..2^28 (a 1 GiB table of the smallest records), shuffled: 4096 buckets of 16 KiB, 64 MiB:
//     about 5 passes; in ascending order: 1 pass;
//   - keys spread evenly over the whole 32-bit range, 400 per bucket (a 100 MiB table of the smallest
//     records): about 56 MiB, 5 passes;
//   - 1025 to 4096 keys in a bucket: 16 KiB of bitmaps on the first pass (about 1000 such buckets fit),
//     a list of 2 bytes per key on the passes after it; 2000 keys in each of the 65536 buckets (a
//     1 GiB table of 8-byte records): 256 MiB, about 17 passes;
//   - worst case, more than 4096 keys in every one of the 65536 buckets (over 2^28 keys, about the
//     most a 1 GiB table holds): 1 GiB, about 66 passes.
// Each pass adds every key again, so its time is one more walk over the sequence.
class DuplicateCounter {
  public:
    // How many of the duplicated keys are kept to be shown.
    static constexpr std::size_t kShown = 3;
    // Memory counted per bucket for its place in the map, besides its list or bitmaps.
    static constexpr std::size_t kBucketOverhead = 96;
    // The smallest budget taken: two full buckets, so that every pass completes at least one bucket.
    static constexpr std::size_t kMinBudget = 64 * 1024;
    // Buckets a pass keeps before it indexes them (see index_).
    static constexpr std::size_t kIndexFrom = 16;

    explicit DuplicateCounter(std::size_t memoryBudget);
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
    // The most memory the buckets held at once, as counted against the budget.
    std::size_t peakBytes() const noexcept { return peak_; }

  private:
    struct Bucket;
    using Buckets = std::map<std::uint32_t, Bucket>;

    void watchOrder(std::uint32_t key);
    // The same for a batch of keys; `rising` when each is above the one before.
    void watchOrder(std::span<const std::uint32_t> keys, bool rising);
    // The keys of a batch into their buckets: keys that rise throughout, and any others.
    void addRising(std::span<const std::uint32_t> keys);
    void addScattered(std::span<const std::uint32_t> keys);
    // A key whose bucket has no bitmaps (yet): kept in a list, or left to another pass.
    void addToList(std::uint32_t key);
    // Enters the `seen` bitmap of bucket `id` in seen_, which it makes for the first.
    void showBitmap(std::uint32_t id, std::uint64_t* bitmap);
    // A key whose bit in its bucket's bitmap was already set.
    void metAgain(std::uint32_t key);
    Bucket* findBucket(std::uint32_t id);
    Bucket* bucketFor(std::uint32_t id);
    // Frees buckets from the highest down until `more` bytes fit in the budget. False (and the bucket
    // `id` is gone, if it existed) when that had to reach bucket `id` itself.
    bool makeRoom(std::size_t more, std::uint32_t id);
    void drop(Buckets::iterator bucket);
    void charge(std::size_t bytes);
    void startCounting();
    // Counts a key the first pass leaves for later.
    void deferKey(std::uint32_t id);
    // Sets until_ for a pass from from_ by the key counts of the first pass.
    void planPass();
    // A bucket that took `before` bytes now takes `after`.
    void recount(std::size_t before, std::size_t after);
    void collect(std::uint32_t key);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t peak_ = 0;
    Buckets buckets_;
    // This pass keeps the buckets from_ to until_ - 1; the ones above wait for a later pass.
    std::uint32_t from_ = 0;
    std::uint32_t until_ = 0;
    // The bucket the last key went to (keys of a table mostly come in runs of one bucket).
    std::uint32_t cachedId_ = 0;
    Bucket* cached_ = nullptr;
    // Once a pass has more than kIndexFrom buckets, a pointer per possible bucket (512 KiB, besides the
    // budget) finds a key's bucket at once instead of through the map: keys out of order would
    // otherwise walk the tree for every key.
    std::unique_ptr<Bucket*[]> index_;
    // The `seen` bitmap of each bucket that has bitmaps in this pass, null for every other (512 KiB,
    // besides the budget, made for the first bucket with bitmaps): what a key of such a bucket needs is
    // found in one step.
    std::unique_ptr<std::uint64_t*[]> seen_;
    // Keys per bucket of the buckets the first pass leaves for later (256 KiB, besides the budget,
    // made when it first has to): the passes after it plan their range by them.
    std::unique_ptr<std::uint32_t[]> counts_;

    // Ascending order, watched on the first pass only.
    bool inOrder_ = true;
    bool seenAny_ = false;
    bool previousCounted_ = false;
    std::uint32_t previous_ = 0;
    std::uint64_t runDuplicates_ = 0;
    std::vector<std::uint32_t> runSmallest_;

    std::uint64_t duplicated_ = 0;
    std::vector<std::uint32_t> smallest_;
    unsigned passes_ = 0;
    bool done_ = false;
};

}  // namespace paradox
