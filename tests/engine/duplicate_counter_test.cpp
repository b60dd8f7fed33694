// The duplicate counter against a plain count of every key: the same duplicated keys and the same
// smallest ones, whichever of its methods (ascending runs, lists, bitmaps, several passes) it takes.
#include "engine/duplicate_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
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

Answer count(const std::vector<std::uint32_t>& keys, std::size_t budget) {
    DuplicateCounter counter(budget);
    do {
        for (const std::uint32_t key : keys) {
            counter.add(key);
        }
    } while (!counter.finishPass() && counter.passes() < 1000);
    EXPECT_LE(counter.peakBytes(), std::max(budget, DuplicateCounter::kMinBudget));
    return {counter.duplicatedKeys(), counter.smallestDuplicates(), counter.passes()};
}

Answer oracle(const std::vector<std::uint32_t>& keys) {
    const auto plain = plainDuplicates(keys, DuplicateCounter::kShown);
    return {plain.duplicated, plain.smallest, 0};
}

// The memory all buckets need in their final form: a list of 2 bytes per key up to 4096 keys, else the
// 16 KiB of bitmaps, and the overhead of each. The passes after the first are planned by it.
std::size_t finalNeed(const std::vector<std::uint32_t>& keys) {
    std::map<std::uint32_t, std::size_t> perBucket;
    for (const std::uint32_t key : keys) {
        ++perBucket[key >> 16];
    }
    std::size_t need = 0;
    for (const auto& [bucket, count] : perBucket) {
        need += DuplicateCounter::kBucketOverhead + (count > 4096 ? 16384 : 2 * count);
    }
    return need;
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

    // 1..300000 with four keys twice, in order: five dense buckets, more than kMinBudget holds.
    std::vector<std::uint32_t> ascending;
    for (std::uint32_t key = 1; key <= 300000; ++key) {
        ascending.push_back(key);
        if (key == 70000 || key == 5000 || key == 290000 || key == 17000) {
            ascending.push_back(key);
        }
    }
    out.push_back({"ascending runs, whatever the budget", ascending, small, false});
    out.push_back({"the same shuffled: lists turn into bitmaps", shuffled(ascending), big, false});
    out.push_back({"the same shuffled, several passes", shuffled(ascending), small, true});
    // 0x30000 keys in 4 buckets, dense: bitmaps of 16 KiB each, more than kMinBudget holds at once.
    std::vector<std::uint32_t> dense;
    for (std::uint32_t key = 0x10000; key < 0x50000; ++key) {
        dense.push_back(key);
        if (key % 9973 == 0) {
            dense.push_back(key);
            dense.push_back(key);  // three times, still one duplicated key
        }
    }
    out.push_back({"dense, shuffled, one pass", shuffled(dense), big, false});
    out.push_back({"dense, shuffled, budget for three buckets", shuffled(dense), small, true});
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
    out.push_back({"no keys", {}, small, false});
    out.push_back({"one key twice", {7, 7}, small, false});
    return out;
}

TEST(DuplicateCounterTest, SameAnswerAsCountingEveryKey) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Answer got = count(c.keys, c.budget);
        const Answer expected = oracle(c.keys);
        EXPECT_EQ(got.duplicated, expected.duplicated);
        EXPECT_EQ(got.smallest, expected.smallest);
        if (c.severalPasses) {
            EXPECT_GE(got.passes, 2u);
            // The first pass, then planned passes that each fill the budget but for one bucket.
            EXPECT_LE(got.passes, 2 + finalNeed(c.keys) / (c.budget - 17 * 1024)) << finalNeed(c.keys);
        } else {
            EXPECT_EQ(got.passes, 1u);
        }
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

TEST(DuplicateCounterTest, RefusesKeysAfterTheAnswer) {
    DuplicateCounter counter(0);
    counter.add(1);
    ASSERT_TRUE(counter.finishPass());
    EXPECT_THROW(counter.add(1), std::logic_error);
    EXPECT_THROW((void)counter.finishPass(), std::logic_error);
}

}  // namespace
}  // namespace engine_test
