#include "console_program.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "file_bytes.h"
#include "other_process.h"
#include "test_env.h"
#include "vcl/handles.h"

namespace cli_test {

namespace {

constexpr DWORD kTimeoutMs = 120000;

// One argument as CommandLineToArgvW and the C runtime read it back: in quotes, with backslashes
// doubled before a quote and quotes escaped.
std::string quoted(const std::string& arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

vcl::UniqueFileHandle inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    vcl::UniqueFileHandle file(::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw std::runtime_error("cannot open " + path + ": error " + std::to_string(::GetLastError()));
    }
    return file;
}

std::string text(const win_test::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Run runTavrelc(const std::vector<std::string>& args) {
    const tavrel_test::TempDir streams;
    const std::string outPath = streams.file("out.txt");
    const std::string errPath = streams.file("err.txt");
    Run run;
    {
        const vcl::UniqueFileHandle in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
        const vcl::UniqueFileHandle out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        const vcl::UniqueFileHandle err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        const std::string program = tavrel_test::nativePath(TAVRELC_PROGRAM);
        std::string commandLine = quoted(program);
        for (const std::string& arg : args) {
            commandLine += " " + quoted(arg);
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        const vcl::UniqueKernelHandle process =
            win_test::startProcess(program.c_str(), commandLine, startup, true, CREATE_NO_WINDOW);
        if (::WaitForSingleObject(process.get(), kTimeoutMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.get(), 99);
            throw std::runtime_error("tavrelc did not finish: " + commandLine);
        }
        ::GetExitCodeProcess(process.get(), &run.exitStatus);
    }
    run.out = text(win_test::readFile(outPath));
    run.err = text(win_test::readFile(errPath));
    return run;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace cli_test
