// Runs the native console program as a process: fork and exec, its output and errors into files, its
// input from /dev/null or a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console_program.h"
#include "test_env.h"

namespace cli_test {

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program under test: this build's, or the one TAVREL_TEST_TAVRELC names (another build of the
// same sources, such as the release's statically linked program).
std::string programUnderTest() {
    const char* other = std::getenv("TAVREL_TEST_TAVRELC");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(TAVRELC_PROGRAM);
}

int openOrThrow(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::to_string(errno));
    }
    return fd;
}

// A pseudo-terminal: the program gets the terminal side, the test the other.
struct Terminal {
    int master = -1;
    std::string slaveName;

    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slaveName = ::ptsname(master);
    }
    ~Terminal() { ::close(master); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What the program wrote on the terminal until it closed its side.
    std::string drain() const {
        std::string seen;
        char buffer[4096];
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                return seen;
            }
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) {
                return seen;
            }
            seen.append(buffer, static_cast<std::size_t>(got));
        }
    }
};

}  // namespace

Run runTavrelc(const std::vector<std::string>& args, const Streams& streams) {
    const tavrel_test::TempDir files;
    const std::string outPath = streams.outTo.empty() ? files.file("out.txt") : streams.outTo;
    const std::string errPath = files.file("err.txt");
    std::optional<Terminal> terminal;
    if (streams.inFromConsole || streams.errToConsole) {
        terminal.emplace();
        if (streams.terminalColumns != 0) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = streams.terminalColumns;
            ::ioctl(terminal->master, TIOCSWINSZ, &size);
        }
    }
    // The piped input is written whole before the program starts (it must fit in the pipe's buffer),
    // and the writing end closed, so that the program reads it to its end.
    int inputPipe[2] = {-1, -1};
    if (!streams.pipedInput.empty()) {
        if (::pipe2(inputPipe, O_CLOEXEC) != 0 ||
            ::write(inputPipe[1], streams.pipedInput.data(), streams.pipedInput.size()) !=
                static_cast<ssize_t>(streams.pipedInput.size())) {
            throw std::runtime_error("cannot fill the input pipe");
        }
        ::close(inputPipe[1]);
    }
    int closedPipe[2] = {-1, -1};
    if (streams.outToClosedPipe) {
        if (::pipe2(closedPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        ::close(closedPipe[0]);
    }
    const int out =
        streams.outToClosedPipe
            ? closedPipe[1]
            : openOrThrow(outPath, O_WRONLY | O_CREAT | (streams.outTo.empty() ? O_TRUNC : O_APPEND));
    const int err = openOrThrow(errPath, O_WRONLY | O_CREAT | O_TRUNC);

    std::vector<std::string> argv = {programUnderTest()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // The terminal becomes the child's controlling terminal in a session of its own.
        int in = -1;
        if (terminal) {
            ::setsid();
            in = ::open(terminal->slaveName.c_str(), O_RDWR);
        } else if (inputPipe[0] >= 0) {
            in = inputPipe[0];
        } else {
            in = ::open("/dev/null", O_RDONLY);
        }
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(streams.errToConsole ? in : err, 2) < 0 ||
            (!streams.currentFolder.empty() && ::chdir(streams.currentFolder.c_str()) != 0)) {
            ::_exit(127);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    if (inputPipe[0] >= 0) {
        ::close(inputPipe[0]);
    }
    if (child < 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    Run run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool typed = streams.typed.empty();
    auto nextUnasked = std::chrono::steady_clock::now();
    for (;;) {
        if (terminal) {
            run.terminal += terminal->drain();
            // Typed once the program has asked, as someone at the keyboard answers; or, unasked, again
            // and again (a program that flushes the input before it reads still gets a line).
            if (!typed && !run.terminal.empty()) {
                typed = ::write(terminal->master, streams.typed.data(), streams.typed.size()) > 0;
            }
            if (streams.typeUnasked && std::chrono::steady_clock::now() >= nextUnasked) {
                nextUnasked += std::chrono::milliseconds(500);
                if (::write(terminal->master, streams.typed.data(), streams.typed.size()) < 0) {
                    ADD_FAILURE() << "cannot type on the terminal";
                }
            }
        }
        const pid_t done = ::waitpid(child, &status, terminal ? WNOHANG : 0);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "tavrelc did not end within two minutes";
            break;
        }
    }
    if (terminal) {
        run.terminal += terminal->drain();
    }
    run.exitStatus = WIFEXITED(status) ? static_cast<unsigned long>(WEXITSTATUS(status)) : 255;
    if (streams.outTo.empty() && !streams.outToClosedPipe) {
        run.out = readWhole(outPath);
    }
    run.err = readWhole(errPath);
    return run;
}

}  // namespace cli_test
