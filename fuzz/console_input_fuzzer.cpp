// Fuzz target: what the console program is given, a command line and a password file. The first byte
// says how many of the bytes after it are the command line, its arguments separated by NUL bytes (none
// for no bytes); the rest is a password file's content. The command line must parse or raise
// cli::UsageError, and what it parses to must hold only what was given; the password file must give
// its lines, in order, each followed by its Windows-1252 form where that differs. A breach aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/password_file.h"
#include "cli/windows_1252.h"
#include "utf8_oracle.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool given(const std::vector<std::string>& args, std::string_view arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

void checkArguments(const std::vector<std::string>& args) {
    cli::Arguments parsed;
    try {
        parsed = cli::ParseArguments(args);
    } catch (const cli::UsageError& error) {
        // What is wrong, in one line: it is printed above the usage text.
        const std::string_view what = error.what();
        require(!what.empty() && what.find_first_of("\r\n") == std::string_view::npos);
        return;
    }
    require(parsed.help || parsed.version || !parsed.folders.empty());

    // The folders are arguments, in the order given; none is empty, and on Windows none holds a quote
    // (no Windows name does; on POSIX systems it is a legal character of a name).
    auto from = args.begin();
    for (const std::string& folder : parsed.folders) {
        require(!folder.empty());
#ifdef _WIN32
        require(folder.find('"') == std::string::npos);
#endif
        from = std::find(from, args.end(), folder);
        require(from != args.end());
        ++from;
    }
    // Each password file is the argument after "--password-file" or the rest of "--password-file=...",
    // in the order given.
    std::size_t at = 0;
    for (const std::string& file : parsed.passwordFiles) {
        require(!file.empty());
        while (at < args.size() && args[at] != "--password-file=" + file &&
               !(args[at] == "--password-file" && at + 1 < args.size() && args[at + 1] == file)) {
            ++at;
        }
        require(at < args.size());
        ++at;
    }
    // No argument is lost: each that is no option is a folder or a password file (an empty one is
    // neither, so a command line with one never parses).
    for (const std::string& arg : args) {
        if ((arg.size() < 2 || arg[0] != '-') && arg != "/?") {
            require(given(parsed.folders, arg) || given(parsed.passwordFiles, arg));
        }
    }

    // A switch is on only when it was given; and when no argument can be taken for anything but an
    // option ("--" makes the rest folders, "--password-file" the next one a file), exactly then.
    const bool plain = !given(args, "--") && !given(args, "--password-file");
    const auto onWhenGiven = [&](bool on, bool option) { require(on ? option : !(plain && option)); };
    onWhenGiven(parsed.help, given(args, "--help") || given(args, "-h") || given(args, "/?"));
    onWhenGiven(parsed.version, given(args, "--version"));
    onWhenGiven(parsed.check, given(args, "--check"));
    onWhenGiven(parsed.health, given(args, "--health"));
    onWhenGiven(parsed.recursive, given(args, "--recursive"));
    onWhenGiven(parsed.noPrompt, given(args, "--no-prompt"));
    // One output format: --csv and --json together never parse.
    const bool csv = given(args, "--csv");
    const bool json = given(args, "--json");
    require(!(plain && csv && json));
    onWhenGiven(parsed.format == cli::OutputFormat::Csv, csv);
    onWhenGiven(parsed.format == cli::OutputFormat::Json, json);
}

// Whether `line` is UTF-8, and when each of its characters is also a byte of Windows-1252 with the
// same value (ASCII, and U+00A0..U+00FF: not the C1 controls, whose bytes hold other characters
// there), those bytes.
struct Latin1 {
    bool utf8 = true;
    std::optional<std::string> bytes = std::string();
};

Latin1 latin1Of(std::string_view line) {
    Latin1 result;
    for (std::size_t at = 0; at < line.size();) {
        const std::optional<fuzz::Utf8Character> c = fuzz::utf8At(line, at);
        if (!c) {
            return {false, std::nullopt};
        }
        if (c->point > 0xFF || (c->point >= 0x80 && c->point < 0xA0)) {
            result.bytes.reset();
        } else if (result.bytes) {
            *result.bytes += static_cast<char>(c->point);
        }
        at += c->length;
    }
    return result;
}

void checkPasswords(std::string_view content) {
    const std::vector<paradox::SecretString> passwords = cli::PasswordsOf(content);
    for (const paradox::SecretString& password : passwords) {
        require(!password.empty() && password.view().find('\n') == std::string_view::npos);
    }
    // The lines, after a leading byte-order mark, without their line breaks (LF or CR LF).
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.remove_prefix(3);
    }
    std::size_t next = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        require(next < passwords.size() && passwords[next].view() == line);
        ++next;
        const std::optional<paradox::SecretString> converted = cli::Utf8ToWindows1252(line);
        const Latin1 latin1 = latin1Of(line);
        require(latin1.utf8 || !converted);
        require(!latin1.bytes || (converted && converted->view() == *latin1.bytes));
        if (converted && converted->view() != line) {
            require(next < passwords.size() && passwords[next].view() == converted->view());
            ++next;
        }
    }
    require(next == passwords.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min<std::size_t>(data[0], bytes.size());
    const std::string_view commandLine = bytes.substr(0, split);

    std::vector<std::string> args;
    if (!commandLine.empty()) {
        for (std::size_t at = 0;;) {
            const std::size_t end = commandLine.find('\0', at);
            args.emplace_back(commandLine.substr(at, end - at));
            if (end == std::string_view::npos) {
                break;
            }
            at = end + 1;
        }
    }
    checkArguments(args);
    checkPasswords(bytes.substr(split));
    return 0;
}
