// The executable's resources: the main icon's eight images and the version block. This test
// program is linked with the program's own resource script.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tavrel_version.h"
#include "vcl/window/application.h"

namespace {

#pragma pack(push, 2)
// RT_GROUP_ICON data: a header, then one entry per image.
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// With packing of 2 an entry takes 14 bytes, as in the resource. Default alignment would pad it to
// 16, and each entry after the first would be read from the wrong offset.
struct GroupIconEntry {
    BYTE width;  // 0 means 256
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    // Identifier of the RT_ICON resource that holds the image itself.
    WORD id;
};
#pragma pack(pop)

TEST(Resources, MainIconHasEightSizesIn32BitColour) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC group = FindResourceA(self, vcl::kMainIconName, reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
    ASSERT_NE(group, nullptr);
    // The data belongs to the loaded module, so nothing is freed.
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
    const DWORD size = SizeofResource(self, group);
    ASSERT_GE(size, sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, data, sizeof header);
    ASSERT_EQ(header.count, 8);
    // Checked before the loop so that it stays inside the resource: eight entries need 6 + 8 * 14
    // = 118 bytes.
    ASSERT_GE(size, sizeof header + header.count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (int i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, data + sizeof header + i * sizeof entry, sizeof entry);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32) << "32-bit colour with an alpha channel";
        sizes.insert(entry.width);
    }
    // The set drops duplicates, so with a count of 8 this equality also means that each size
    // occurs once.
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 72, 96, 128}));
}

// Looks a string up in the block's table for one language and code page. A missing or empty entry
// gives an empty string, so the caller's comparison fails with a readable message.
std::string VersionString(const std::vector<char>& block, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return {};
    }
    // Copies out of the block, stopping at the terminating zero, which the reported length may
    // include.
    return std::string(value, strnlen(value, length));
}

TEST(Resources, VersionBlock) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path yields the fixed numeric part; the pointer leads into block, which must
    // outlive it.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The numbers and the texts both say the project's version; the home page is the build's.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(TAVREL_VERSION_MINOR, TAVREL_VERSION_MAJOR));
    // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 above and 0x00030000 here,
    // the fourth number being 0; the texts below carry three numbers, "1.2.3".
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, TAVREL_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(VersionString(block, "FileDescription"), "Fix Key Violation on paradox tables");
    const std::string text = std::to_string(TAVREL_VERSION_MAJOR) + "." +
                             std::to_string(TAVREL_VERSION_MINOR) + "." +
                             std::to_string(TAVREL_VERSION_PATCH);
    EXPECT_EQ(VersionString(block, "FileVersion"), text);
    EXPECT_EQ(VersionString(block, "ProductVersion"), text);
    EXPECT_EQ(VersionString(block, "Comments"), TAVREL_HOMEPAGE);
}

}  // namespace
