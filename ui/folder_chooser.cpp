#include "ui/folder_chooser.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "base/scope_exit.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/text_encoding.h"
#include "vcl/data/wide_text.h"
#include "vcl/window/com_ptr.h"

namespace ui {

namespace {

// The display-name buffer the shell fills: MAX_PATH (260) bytes.
constexpr SIZE_T kDisplayNameSize = MAX_PATH;

}  // namespace

int CALLBACK BrowseNotify(HWND dialog, UINT message, LPARAM value, LPARAM data) noexcept {
    switch (message) {
        case BFFM_INITIALIZED:
            // wParam TRUE: lParam is a path (not an item list).
            ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
            break;
        case BFFM_SELCHANGED: {
            char path[MAX_PATH + 1] = {};
            // An item without a file-system path (a virtual folder such as "My Computer") leaves
            // the status line empty.
            if (!::SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(value), path)) {
                path[0] = '\0';
            }
            ::SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
            break;
        }
        default:
            break;
    }
    return 0;
}

bool BrowseForDirectory(HWND owner, std::string& folder, const std::string& title, std::uint32_t flags) {
    BROWSEINFOA info;
    std::memset(&info, 0, sizeof info);

    vcl::ComPtr<IMalloc> allocator;
    if (FAILED(::SHGetMalloc(allocator.put())) || !allocator) {
        return false;
    }
    // Memory from the shell's allocator (the buffer it lends us, the item list it returns) goes back
    // to that allocator on every way out.
    char* const buffer = static_cast<char*>(allocator->Alloc(kDisplayNameSize));
    if (buffer == nullptr) {
        return false;
    }
    const paradox::ScopeExit freeBuffer([&] { allocator->Free(buffer); });
    buffer[0] = '\0';

    info.hwndOwner = owner;
    info.pidlRoot = nullptr;  // the whole shell namespace, the desktop at the top
    info.pszDisplayName = buffer;
    info.lpszTitle = title.c_str();
    info.ulFlags = flags;
    info.lpfn = &BrowseNotify;
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());  // never null: "" for an empty folder
    info.iImage = 0;

    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&info);
    if (chosen == nullptr) {
        return false;  // cancelled
    }
    const paradox::ScopeExit freeItemList([&] { allocator->Free(chosen); });
    // An item without a file-system path cannot be confirmed with BIF_RETURNONLYFSDIRS; without that
    // flag it counts as no choice rather than handing back a display name as a path. The path is
    // asked for in UTF-16: the ANSI call hands out a look-alike for a character the code page lacks
    // ("Łódź" as "Lódz"), which may be another folder.
    wchar_t path[MAX_PATH + 1] = {};
    if (!::SHGetPathFromIDListW(chosen, path)) {
        return false;
    }
    bool exact = false;
    std::string ansi = vcl::Narrow(path, CP_ACP, &exact);
    if (!exact) {
        throw vcl::Exception(vcl::Utf8ToAnsi(vcl::UnspellableNameText("folder", vcl::Narrow(path, CP_UTF8))));
    }
    folder = std::move(ansi);
    return true;
}

}  // namespace ui
