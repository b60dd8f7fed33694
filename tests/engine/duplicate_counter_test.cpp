// The duplicate counter against a plain count of every key: the same duplicated keys and the same
// smallest ones, whichever of its ways (a bucket's first keys, pages, lists, several passes) it takes.
#include "engine/duplicate_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "plain_duplicates.h"

namespace engine_test {
namespace {

using paradox::DuplicateCounter;

struct Answer {
    std::uint64_t duplicated = 0;
    std::vector<std::uint32_t> smallest;
    unsigned passes = 0;
};

// Adds the keys `batch` at a time (0: one by one, through add(key)), as often as the counter asks;
// `collectMax` 0 puts every key in the buckets from the first on.
Answer count(const std::vector<std::uint32_t>& keys,
             std::size_t budget,
             std::size_t batch = 0,
             std::size_t collectMax = 0,
             bool oneThread = false) {
    DuplicateCounter counter(budget, collectMax, oneThread);
    do {
        if (batch == 0) {
            for (const std::uint32_t key : keys) {
                counter.add(key);
            }
            continue;
        }
        for (std::size_t at = 0; at < keys.size(); at += batch) {
            counter.add(std::span<const std::uint32_t>(keys).subspan(at, std::min(batch, keys.size() - at)));
        }
    } while (!counter.finishPass() && counter.passes() < 1000);
    EXPECT_LE(counter.peakBytes(), std::max(budget, DuplicateCounter::kMinBudget));
    return {counter.duplicatedKeys(), counter.smallestDuplicates(), counter.passes()};
}

Answer oracle(const std::vector<std::uint32_t>& keys) {
    const auto plain = plainDuplicates(keys, DuplicateCounter::kShown);
    return {plain.duplicated, plain.smallest, 0};
}

// The memory all buckets need in the passes after the first: a list of 2 bytes per key up to kListMax
// keys, else a page. The passes after the first are planned by it.
std::size_t finalNeed(std::vector<std::uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    std::size_t need = 0;
    for (std::size_t at = 0; at < keys.size();) {
        std::size_t end = at + 1;
        while (end < keys.size() && keys[end] >> 16 == keys[at] >> 16) {
            ++end;
        }
        need += end - at > DuplicateCounter::kListMax ? DuplicateCounter::kPageBytes : 2 * (end - at);
        at = end;
    }
    return need;
}

// Buckets with a key met again: each may have to wait once more for room for its `twice` page.
std::size_t bucketsWithRepeats(std::vector<std::uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> buckets;
    for (std::size_t at = 1; at < keys.size(); ++at) {
        if (keys[at] == keys[at - 1] && (buckets.empty() || buckets.back() != keys[at] >> 16)) {
            buckets.push_back(keys[at] >> 16);
        }
    }
    return buckets.size();
}

// 2000 keys in each of 12 buckets, every hundredth twice: on the first pass each list turns into
// bitmaps before the bucket has all its keys, so that the smallest budget holds only a few of them;
// the pass after it holds all the rest as lists of exactly their keys.
std::vector<std::uint32_t> middlingKeys() {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t bucket = 1; bucket <= 12; ++bucket) {
        for (std::uint32_t low = 0; low < 2000; ++low) {
            keys.push_back(bucket << 16 | low * 31);
            if (low % 100 == 0) {
                keys.push_back(bucket << 16 | low * 31);
            }
        }
    }
    return keys;
}

struct Case {
    std::string name;
    std::vector<std::uint32_t> keys;
    std::size_t budget;
    // Passes the counter should take: 1, or at least 2 (the budget forces more).
    bool severalPasses;
};

std::vector<Case> cases() {
    std::mt19937 random(20261215);
    std::vector<Case> out;
    const auto shuffled = [&](std::vector<std::uint32_t> keys) {
        std::shuffle(keys.begin(), keys.end(), random);
        return keys;
    };
    const std::size_t big = 16u << 20;
    const std::size_t small = DuplicateCounter::kMinBudget;

    // 1..300000 with four keys twice, in order: five pages; and the same up to 700000, eleven pages,
    // more than the smallest budget holds.
    const auto ascendingTo = [](std::uint32_t highest) {
        std::vector<std::uint32_t> keys;
        for (std::uint32_t key = 1; key <= highest; ++key) {
            keys.push_back(key);
            if (key == 70000 || key == 5000 || key == 290000 || key == 17000) {
                keys.push_back(key);
            }
        }
        return keys;
    };
    const std::vector<std::uint32_t> ascending = ascendingTo(300000);
    out.push_back({"ascending, five pages", ascending, big, false});
    // The smallest budget holds the five pages but only one `twice` page: of the three buckets with a
    // key met again, two wait.
    out.push_back({"the same, smallest budget", ascending, small, true});
    out.push_back({"the same shuffled", shuffled(ascending), big, false});
    out.push_back({"the same shuffled, smallest budget", shuffled(ascending), small, true});
    const std::vector<std::uint32_t> ascendingWide = ascendingTo(700000);
    out.push_back({"ascending, eleven pages, smallest budget", ascendingWide, small, true});
    out.push_back({"the same shuffled, several passes", shuffled(ascendingWide), small, true});
    // 0xA0000 keys in 10 buckets, dense: pages of 8 KiB each, more than kMinBudget holds at once.
    std::vector<std::uint32_t> dense;
    for (std::uint32_t key = 0x10000; key < 0xB0000; ++key) {
        dense.push_back(key);
        if (key % 9973 == 0) {
            dense.push_back(key);
            dense.push_back(key);  // three times, still one duplicated key
        }
    }
    out.push_back({"dense, shuffled, one pass", shuffled(dense), big, false});
    out.push_back({"dense, shuffled, budget for eight buckets", shuffled(dense), small, true});
    // The extremes of the 32-bit range, and keys one bucket apart, each a list of one or two keys.
    std::vector<std::uint32_t> sparse = {1, 0xFFFFFFFF, 2, 0xFFFFFFFE, 0xFFFFFFFF, 1};
    for (std::uint32_t bucket = 1; bucket < 3000; ++bucket) {
        sparse.push_back(bucket << 16 | (bucket * 7919 & 0xFFFF));
        if (bucket % 500 == 0) {
            sparse.push_back(bucket << 16 | (bucket * 7919 & 0xFFFF));
        }
    }
    out.push_back({"sparse over the whole range", shuffled(sparse), big, false});
    out.push_back({"sparse, more buckets than the budget holds", shuffled(sparse), small, true});
    // Random keys over the whole range, with some of them repeated.
    std::vector<std::uint32_t> wide;
    for (int i = 0; i < 40000; ++i) {
        wide.push_back(static_cast<std::uint32_t>(random()));
    }
    for (int i = 0; i < 50; ++i) {
        wide.push_back(wide[static_cast<std::size_t>(random() % 40000)]);
    }
    out.push_back({"random over the whole range", shuffled(wide), big, false});
    out.push_back({"random, several passes", shuffled(wide), small, true});
    // Nothing repeated, out of order.
    std::vector<std::uint32_t> unique;
    for (std::uint32_t i = 0; i < 333333; ++i) {
        unique.push_back(1000000 - 3 * i);
    }
    out.push_back({"descending, no duplicates", unique, small, true});
    // In order but for one key, the highest, placed in the middle (a record out of its place): the order
    // breaks after the buckets below have turned into bitmaps, and a few keys after the break repeat
    // keys from before it, one of them twice, one the highest.
    std::vector<std::uint32_t> broken;
    for (std::uint32_t key = 1; key < 200000; ++key) {
        broken.push_back(key);
        if (key == 100000) {
            broken.push_back(250000);
        }
    }
    for (const std::uint32_t again : {70000u, 3u, 130000u, 70000u, 250000u}) {
        broken.push_back(again);
    }
    out.push_back({"in order, the highest in the middle, repeats at the end", broken, big, false});
    // Four pages fit, but only one `twice` page: the other buckets met again wait.
    out.push_back({"the same with the smallest budget", broken, small, true});
    // Three dense buckets, each key followed by a key one bitmap word away (and every fifth by itself):
    // most keys are met two or three times, never twice in a row in one word but for those fifths.
    std::vector<std::uint32_t> pairs;
    for (std::uint32_t key = 0x20000; key < 0x50000; ++key) {
        pairs.push_back(key);
        pairs.push_back(key % 5 == 0 ? key : key ^ 0x40);
    }
    out.push_back({"keys alternating between neighbouring words", pairs, big, false});
    out.push_back({"middling buckets, shuffled, smallest budget", shuffled(middlingKeys()), small, true});
    // A bucket's first keys, listed beside its pointer: a repeat among them, and the key after them,
    // each makes the page.
    out.push_back({"a bucket's first keys, one met again", {5, 9, 5, 70000, 5}, small, false});
    out.push_back({"the key after a bucket's first ones", {1, 2, 3, 4, 2, 3}, small, false});
    // Dense at both ends of the 32-bit range (INT32_MIN + 1 and INT32_MAX as images), repeats at the
    // very ends and around 0 (image 0x80000000): the lowest and the highest bucket, and their lists in
    // the passes after the first.
    std::vector<std::uint32_t> extremes;
    for (std::uint32_t i = 0; i < 70000; ++i) {
        extremes.push_back(1 + i);
        extremes.push_back(0xFFFFFFFF - i);
    }
    for (const std::uint32_t again : {1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        extremes.push_back(again);
    }
    out.push_back({"dense at both ends of the range", shuffled(extremes), big, false});
    out.push_back({"the same, smallest budget", shuffled(extremes), small, true});
    // 12 full buckets, every fourth with a key met again: the passes after the first make pages.
    std::vector<std::uint32_t> full;
    for (std::uint32_t key = 0x300000; key < 0x300000 + 12 * 0x10000; ++key) {
        full.push_back(key);
        if (key % 0x40000 == 0x1234) {
            full.push_back(key);
        }
    }
    out.push_back({"full buckets beyond the budget: pages in later passes", shuffled(full), small, true});
    // In order with no gap, whole words of the pages filled at once: the same keys again, each a
    // duplicate; and keys from inside a word of a page made already (by keys at its bucket's end),
    // then keys below the first, met once but for one.
    std::vector<std::uint32_t> gapless;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t key = 0x10000; key < 0x40000; ++key) {
            gapless.push_back(key);
        }
    }
    out.push_back({"in order without a gap, twice over", gapless, big, false});
    std::vector<std::uint32_t> fromInside = {0x1FFF0, 0x1FFF2, 0x1FFF4, 0x1FFF6, 0x1FFF8};
    for (std::uint32_t key = 0x10000 + 10; key < 0x1FFF0; ++key) {
        fromInside.push_back(key);
    }
    for (const std::uint32_t below : {0x10000u + 5, 0x10000u + 3, 0x10000u + 9, 0x10000u + 3}) {
        fromInside.push_back(below);
    }
    out.push_back({"in order from inside a word, keys below it at the end", fromInside, big, false});
    out.push_back({"no keys", {}, small, false});
    out.push_back({"one key twice", {7, 7}, small, false});
    return out;
}

// What every run of a case must give, worked out once: the oracle's answer, and the most passes the
// counter may take where the budget forces several.
struct Expected {
    Answer answer;
    std::size_t mostPasses;
};

Expected expected(const Case& c) {
    // The first pass, then planned passes that each fill the budget but for one bucket, and one more
    // for each bucket that had to wait for its `twice` page.
    const std::size_t pageBudget = c.budget - c.budget / 9;
    const std::size_t mostPasses =
        c.severalPasses
            ? 2 + finalNeed(c.keys) / (pageBudget - DuplicateCounter::kPageBytes) + bucketsWithRepeats(c.keys)
            : 1;
    return {oracle(c.keys), mostPasses};
}

void expectSameAnswer(const Case& c,
                      const Expected& expected,
                      std::size_t batch,
                      std::size_t collectMax,
                      bool oneThread = false) {
    const Answer got = count(c.keys, c.budget, batch, collectMax, oneThread);
    EXPECT_EQ(got.duplicated, expected.answer.duplicated);
    EXPECT_EQ(got.smallest, expected.answer.smallest);
    // Keys that all fit the collection are answered from it in one pass; more go on in the buckets.
    const std::size_t collected = std::min(collectMax, std::max(c.budget, DuplicateCounter::kMinBudget) / 8);
    if (c.keys.size() <= collected) {
        EXPECT_EQ(got.passes, 1u);
    } else if (c.severalPasses) {
        EXPECT_GE(got.passes, 2u);
        EXPECT_LE(got.passes, expected.mostPasses);
    } else {
        EXPECT_EQ(got.passes, 1u);
    }
}

TEST(DuplicateCounterTest, SameAnswerAsCountingEveryKey) {
    // One key at a time, in batches that cut through the buckets, and in batches as large as a block;
    // in the buckets from the first key, and with the keys collected first (answered from the
    // collection where they fit it, handed on to the buckets where they do not).
    // (Collecting, one batch size: batches of 7 end past the collection's end in most cases.)
    for (const Case& c : cases()) {
        const Expected want = expected(c);
        for (const std::size_t batch : {0u, 7u, 2000u}) {
            SCOPED_TRACE(c.name + ", batch " + std::to_string(batch));
            expectSameAnswer(c, want, batch, 0);
        }
        {
            SCOPED_TRACE(c.name + ", collected first, batch 7");
            expectSameAnswer(c, want, 7, DuplicateCounter::kCollectMax);
        }
        // On a machine with a second processor the walks above are shared with a helper thread;
        // here they stay on one.
        SCOPED_TRACE(c.name + ", batch 2000, one thread");
        expectSameAnswer(c, want, 2000, 0, true);
    }
}

// Buckets the first pass drops with bitmaps are planned by the keys they had met, counted from their
// bitmaps: the second pass makes each a list of exactly its keys, and they all fit in it. A count
// too low would make lists grow in the second pass and leave some of them to a third.
TEST(DuplicateCounterTest, BucketsDroppedWithBitmapsArePlannedByTheirKeys) {
    std::vector<std::uint32_t> keys = middlingKeys();
    std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
    for (const std::size_t batch : {0u, 2000u}) {
        SCOPED_TRACE(batch);
        const Answer got = count(keys, DuplicateCounter::kMinBudget, batch);
        EXPECT_EQ(got.passes, 2u);
        EXPECT_EQ(got.duplicated, 240u);
        EXPECT_EQ(got.smallest, oracle(keys).smallest);
    }
}

// A bucket dropped while its list grows, and the pass after it starting from that bucket: keys met
// early in the bucket that is dropped must come back in the later pass.
TEST(DuplicateCounterTest, DroppedBucketIsCountedInTheNextPass) {
    std::vector<std::uint32_t> keys;
    // Bucket 9 first gets one key twice, then buckets 1..8 fill the budget with lists, then bucket 9
    // again, which no longer fits.
    keys.push_back(9u << 16 | 5);
    keys.push_back(9u << 16 | 5);
    for (std::uint32_t bucket = 1; bucket <= 8; ++bucket) {
        for (std::uint32_t low = 0; low < 4000; ++low) {
            keys.push_back(bucket << 16 | low);
        }
    }
    keys.push_back(9u << 16 | 6);
    keys.push_back(1u << 16 | 3);
    const Answer got = count(keys, DuplicateCounter::kMinBudget);
    EXPECT_EQ(got.duplicated, 2u);
    EXPECT_EQ(got.smallest, (std::vector<std::uint32_t>{1u << 16 | 3, 9u << 16 | 5}));
    EXPECT_GE(got.passes, 2u);
}

// A sequence that grows between passes (a table written during the walks): the lists of the later
// passes were made for the keys the first pass counted, so keys beyond that are left out rather than
// written past a list. The answer is then the one for the keys of the first pass.
TEST(DuplicateCounterTest, KeysBeyondAListsCountAreLeftOut) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t bucket = 1; bucket <= 12; ++bucket) {
        for (std::uint32_t low = 0; low < 1000; ++low) {
            keys.push_back(bucket << 16 | low * 7);
        }
    }
    keys.push_back(12u << 16 | 14);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(9));
    DuplicateCounter counter(DuplicateCounter::kMinBudget, 0);
    counter.add(keys);
    ASSERT_FALSE(counter.finishPass());
    std::vector<std::uint32_t> grown = keys;
    for (std::uint32_t bucket = 1; bucket <= 12; ++bucket) {
        grown.insert(grown.end(), 2000, bucket << 16 | 21);
    }
    do {
        counter.add(grown);
    } while (!counter.finishPass() && counter.passes() < 100);
    EXPECT_EQ(counter.duplicatedKeys(), 1u);
    EXPECT_EQ(counter.smallestDuplicates(), std::vector<std::uint32_t>{12u << 16 | 14});
}

TEST(DuplicateCounterTest, RefusesKeysAfterTheAnswer) {
    DuplicateCounter counter(0);
    counter.add(1);
    ASSERT_TRUE(counter.finishPass());
    EXPECT_THROW(counter.add(1), std::logic_error);
    EXPECT_THROW((void)counter.finishPass(), std::logic_error);
}

}  // namespace
}  // namespace engine_test
