// The test oracle for duplicated values: every value counted in a map, the obvious way, with no bound
// on memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace engine_test {

template <typename Value>
struct PlainDuplicates {
    std::uint64_t duplicated = 0;  // values met more than once, each counted once
    std::vector<Value> smallest;   // the smallest of them, ascending, at most `shown`
};

template <typename Value>
PlainDuplicates<Value> plainDuplicates(const std::vector<Value>& values, std::size_t shown) {
    std::map<Value, int> seen;
    for (const Value& value : values) {
        ++seen[value];
    }
    PlainDuplicates<Value> out;
    for (const auto& [value, times] : seen) {
        if (times > 1) {
            ++out.duplicated;
            if (out.smallest.size() < shown) {
                out.smallest.push_back(value);
            }
        }
    }
    return out;
}

}  // namespace engine_test
