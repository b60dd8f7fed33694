// The test oracle for duplicated values: a sorted copy of every value, its runs of equal values
// counted, the obvious way, with no bound on memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine_test {

template <typename Value>
struct PlainDuplicates {
    std::uint64_t duplicated = 0;  // values met more than once, each counted once
    std::vector<Value> smallest;   // the smallest of them, ascending, at most `shown`
};

template <typename Value>
PlainDuplicates<Value> plainDuplicates(std::vector<Value> values, std::size_t shown) {
    std::sort(values.begin(), values.end());
    PlainDuplicates<Value> out;
    for (std::size_t at = 0; at < values.size();) {
        std::size_t end = at + 1;
        while (end < values.size() && values[end] == values[at]) {
            ++end;
        }
        if (end - at > 1) {
            ++out.duplicated;
            if (out.smallest.size() < shown) {
                out.smallest.push_back(values[at]);
            }
        }
        at = end;
    }
    return out;
}

}  // namespace engine_test
