// The secret text: what it holds, and that no copy of its bytes is left behind by taking it from a
// string, by a move, by an assignment or by its end.
#include "base/secret_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace {

using paradox::SecretString;

static_assert(!std::is_copy_constructible_v<SecretString> && !std::is_copy_assignable_v<SecretString>);
static_assert(std::is_nothrow_move_constructible_v<SecretString> &&
              std::is_nothrow_move_assignable_v<SecretString>);
static_assert(!std::is_convertible_v<const std::string&, SecretString>, "no silent copies of a password");

bool zeroed(const char* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](char c) { return c == 0; });
}

// Short texts live inside the string object itself, where a move leaves them behind; long ones
// live on the heap, whose buffer the move takes along.
const std::string kShort = "pw";
const std::string kLong(100, 's');

TEST(SecretString, TakesTheTextAndWipesWhatTheMoveLeftInTheString) {
    for (const std::string& text : {kShort, kLong}) {
        SCOPED_TRACE(text.size());
        std::string source = text;
        const char* left = source.data();
        const std::size_t capacity = source.capacity();
        const SecretString secret(std::move(source));
        EXPECT_EQ(secret.view(), text);
        EXPECT_EQ(secret.size(), text.size());
        EXPECT_STREQ(secret.c_str(), text.c_str());
        EXPECT_FALSE(secret.empty());
        EXPECT_TRUE(source.empty());
        if (left == source.data()) {  // the buffer stayed with the string: its bytes must be gone
            EXPECT_TRUE(zeroed(left, capacity));
        }
    }
    EXPECT_TRUE(SecretString().empty());
    EXPECT_TRUE(SecretString(std::string()).empty());
}

TEST(SecretString, AMoveWipesTheMovedFromAndAnAssignmentTheOldText) {
    SecretString from{std::string(kShort)};
    const char* inside = from.c_str();  // a short text: inside `from` itself
    SecretString to(std::move(from));
    EXPECT_EQ(to.view(), kShort);
    EXPECT_TRUE(from.empty());
    EXPECT_TRUE(zeroed(inside, kShort.size()));

    // The old text is longer than the new one: its tail would stay behind the new end.
    SecretString other(std::string("xyz"));
    const char* otherInside = other.c_str();
    SecretString target(std::string("secret1"));
    const char* old = target.c_str();
    target = std::move(other);
    EXPECT_EQ(target.view(), "xyz");
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(zeroed(otherInside, 3));
    if (old == target.c_str()) {
        EXPECT_TRUE(zeroed(old + 4, 3)) << "the tail of the old text";
    }
    target = std::move(to);
    EXPECT_EQ(target.view(), kShort);
}

TEST(SecretString, ItsEndWipesItsBytes) {
    // A short text lives inside the object: after the destructor the storage shows what it left.
    alignas(SecretString) unsigned char storage[sizeof(SecretString)];
    auto* secret = new (storage) SecretString{std::string(kShort)};
    const char* inside = secret->c_str();
    ASSERT_GE(inside, reinterpret_cast<const char*>(storage));
    ASSERT_LT(inside, reinterpret_cast<const char*>(storage + sizeof(storage)));
    std::destroy_at(secret);
    EXPECT_TRUE(zeroed(inside, kShort.size()));
}

}  // namespace
