// Folder and file paths on POSIX systems: '/' is the one separator ('\' is a character of a name).
#include <sys/stat.h>

#include <filesystem>

#include "path.h"

namespace vcl {

std::string NormalizeFolder(std::string_view folder) {
    std::string normal(folder);
    // A run of separators at the end is written once; a folder of separators alone is the root.
    const std::size_t last = normal.find_last_not_of('/');
    if (last == std::string::npos) {
        return normal.empty() ? normal : "/";
    }
    if (last + 2 < normal.size()) {
        normal.resize(last + 2);
    }
    return normal;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!folder.empty() && folder.back() != '/') {
        path += '/';
    }
    path.append(name);
    return path;
}

std::string FolderKey(std::string_view folder) {
    // The folder itself, however it is reached (relative, full, through a symbolic link named on the
    // command line): its device and inode.
    const std::string path(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    // A folder that cannot be looked at is passed once by its full path as written.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

std::string NameKey(std::string_view utf8Name) {
    // Names are bytes: the ASCII letters are compared without regard to case, as the companion files
    // of a table copied from Windows ("ORDERS.PX" beside "Orders.db") need.
    std::string key(utf8Name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

}  // namespace vcl
