// Folder listings on Windows: FindFirstFileW and FindNextFileW (through the table of calls that tests
// can replace), each name made ANSI for the program and UTF-8 for the report, with whether the code
// page can spell it.
#include <windows.h>

#include "folder_listing.h"
#include "folder_listing_calls.h"
#include "handles.h"
#include "path.h"
#include "wide_text.h"

namespace vcl {

namespace {

FolderEntry EntryOf(const WIN32_FIND_DATAW& found) {
    FolderEntry entry;
    // The wide call, not the ANSI one: the ANSI listing hands out a look-alike for a character its
    // code page lacks ("Łódź.db" as "Lódz.db"), which may be another file's name.
    entry.name = Narrow(found.cFileName, CP_ACP, &entry.spellable);
    entry.fullName = Narrow(found.cFileName, CP_UTF8);
    entry.attributes = found.dwFileAttributes;
    return entry;
}

}  // namespace

void ListFolder(const std::string& folder,
                const char* mask,
                const std::function<void(const FolderEntry&)>& visit) {
    const std::wstring pattern = Widen(JoinPath(folder, mask), CP_ACP);
    WIN32_FIND_DATAW found{};
    // Closed on every way out, also when `visit` raises.
    const UniqueFindHandle listing(FolderListingCalls().findFirstFile(pattern.c_str(), &found));
    if (!listing) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
            return;  // no match
        }
        RaiseFolderListError(folder, error, false);
    }
    do {
        visit(EntryOf(found));
    } while (FolderListingCalls().findNextFile(listing.get(), &found) != 0);
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        // A share that went away, a folder removed meanwhile: the rest of the folder was not seen.
        RaiseFolderListError(folder, error, true);
    }
}

bool IsReadableFile(const std::string& /*folder*/, const FolderEntry& entry) {
    // The listing's word for it: what a Paradox application sees there. A symbolic link to a file is
    // rare on the shares such tables live on, and is taken as the file, as the listing shows it.
    return (entry.attributes & kEntryFolder) == 0;
}

}  // namespace vcl
