// Folder listings on POSIX systems: readdir, with the mask matched without regard to case as Windows
// does. Names are bytes and stay as they are; a name beginning with '.' is hidden. An entry is
// looked at without following a symbolic link: a link, like a device or a pipe, is kEntryNotRegular.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/open_posix.h"
#include "folder_listing.h"
#include "path.h"

namespace vcl {

namespace {

// The listing's error for an errno value.
[[noreturn]] void RaiseListError(const std::string& folder, int code, bool midway) {
    RaiseFolderListError(folder, static_cast<unsigned long>(code), midway);
}

struct CloseFolder {
    void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

// The attributes of the entry `found` in the open folder `listing`, from the listing's own type where it
// gives one, else from the entry itself (not followed when it is a symbolic link).
std::uint32_t AttributesOf(DIR* listing, const dirent& found) {
    std::uint32_t attributes = found.d_name[0] == '.' ? std::uint32_t{kEntryHidden} : 0u;
    unsigned char type = found.d_type;
    if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(::dirfd(listing), found.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
    }
    if (type == DT_DIR) {
        return attributes | kEntryFolder;
    }
    return type == DT_REG ? attributes : attributes | kEntryNotRegular;
}

}  // namespace

void ListFolder(const std::string& folder,
                const char* mask,
                const std::function<void(const FolderEntry&)>& visit) {
    // Opened by descriptor, so that a folder deeper than PATH_MAX lists too. Closed on every way out,
    // also when `visit` raises.
    const int descriptor = paradox::posix::OpenFolder(folder);
    if (descriptor < 0) {
        RaiseListError(folder, errno, false);
    }
    const std::unique_ptr<DIR, CloseFolder> listing(::fdopendir(descriptor));
    if (!listing) {
        const int error = errno;
        ::close(descriptor);
        RaiseListError(folder, error, false);
    }
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(listing.get());
        if (found == nullptr) {
            if (errno != 0) {
                // A share that went away, a folder removed meanwhile: the rest of it was not seen.
                RaiseListError(folder, errno, true);
            }
            return;
        }
        if (::fnmatch(mask, found->d_name, FNM_CASEFOLD) != 0) {
            continue;
        }
        FolderEntry entry;
        entry.name = found->d_name;
        entry.fullName = entry.name;
        entry.attributes = AttributesOf(listing.get(), *found);
        visit(entry);
    }
}

bool IsReadableFile(const std::string& folder, const FolderEntry& entry) {
    if ((entry.attributes & kEntryFolder) != 0) {
        return false;
    }
    // Opened, not only looked at: a symbolic link counts as what it leads to (a broken one as nothing),
    // and a file this process may not read is as good as missing to whoever needs it.
    const paradox::posix::OpenedFile opened =
        paradox::posix::OpenRegularFile(JoinPath(folder, entry.name), O_RDONLY);
    if (opened.descriptor < 0) {
        return false;
    }
    ::close(opened.descriptor);
    return true;
}

}  // namespace vcl
