// Opening files and folders by path on POSIX systems: paths of any length, and no open that waits.
#include "engine/open_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace paradox::posix {

namespace {

// How a folder on the way down is opened: for finding names in it only, which needs no permission to
// read it (as a path walked by open(2) needs none).
#if defined(O_PATH)
constexpr int kStepAccess = O_PATH;
#elif defined(O_SEARCH)
constexpr int kStepAccess = O_SEARCH;
#else
constexpr int kStepAccess = O_RDONLY;
#endif

// Runs one open again while a signal interrupts it.
template <class Call>
int Retrying(Call&& call) noexcept {
    for (;;) {
        const int descriptor = call();
        if (descriptor >= 0 || errno != EINTR) {
            return descriptor;
        }
    }
}

// Closes `descriptor` without changing errno, which still tells why an open failed.
void CloseKeepingErrno(int descriptor) noexcept {
    const int error = errno;
    ::close(descriptor);
    errno = error;
}

}  // namespace

int OpenPath(const std::string& path, int flags) noexcept {
    if (path.size() < PATH_MAX) {
        return Retrying([&] { return ::open(path.c_str(), flags); });
    }
    // The last separator at which the leading part still fits, with its terminating zero.
    std::string_view rest(path);
    while (rest.size() > 1 && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    const std::size_t cut = rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos) {
        // A first name longer than any path: the system's own refusal.
        return Retrying([&] { return ::open(path.c_str(), flags); });
    }
    const std::string lead = cut == 0 ? std::string("/") : std::string(rest.substr(0, cut));
    int folder = Retrying([&] { return ::open(lead.c_str(), kStepAccess | O_DIRECTORY | O_CLOEXEC); });
    rest.remove_prefix(cut + 1);
    while (folder >= 0) {
        const std::size_t end = rest.find('/');
        const std::string name(rest.substr(0, end));
        if (end == std::string_view::npos) {
            const int opened = Retrying([&] { return ::openat(folder, name.c_str(), flags); });
            CloseKeepingErrno(folder);
            return opened;
        }
        rest.remove_prefix(end + 1);
        if (name.empty()) {
            continue;  // "a//b": one separator
        }
        const int next = Retrying([&] {
            return ::openat(folder, name.c_str(), kStepAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        CloseKeepingErrno(folder);
        folder = next;
    }
    return -1;
}

OpenedFile OpenRegularFile(const std::string& path, int access) noexcept {
    const int descriptor = OpenPath(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return {-1, errno, {}};
    }
    OpenedFile opened{descriptor, 0, {}};
    if (::fstat(descriptor, &opened.status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {-1, error, {}};
    }
    if (!S_ISREG(opened.status.st_mode)) {
        ::close(descriptor);
        return {-1, 0, {}};
    }
    // A regular file's reads and writes never wait for a writer; the flag is cleared all the same, so
    // that the descriptor behaves as an ordinary open's. The status flags to keep are the caller's:
    // `access` less its access mode (which F_SETFL leaves alone), so no F_GETFL is needed.
    if (::fcntl(descriptor, F_SETFL, access & ~O_ACCMODE) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {-1, error, {}};
    }
    return opened;
}

int OpenFolder(const std::string& path) noexcept {
    return OpenPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace paradox::posix
