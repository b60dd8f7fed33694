// Reads back what the running Tavrel shows, for tests/e2e/run.sh, from another process as a screen
// reader would: the main window's caption and report rows, the error box's caption and text. Also
// renames a file through the system, where Windows' sharing rules apply.
//   window_reader window          caption=<main window caption>, then row=<name>\t<status> per row
//   window_reader errorbox        caption=<error box caption>, then text=<its message>
//   window_reader move FROM TO    MoveFileA; on failure the system's text, exit status 1
// Exit status 1 with a line on stderr when the window or the box is not there.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vcl/data/handles.h"
#include "vcl/data/sys_error.h"

namespace {

std::string WindowText(HWND window) {
    // WM_GETTEXT is copied between processes by the system.
    std::vector<char> text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1);
    const int length = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

HWND MainWindow() {
    return ::FindWindowA("Tfrm_autoinc_fixer", nullptr);
}

struct ChildSearch {
    std::string className;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM data) {
    auto& search = *reinterpret_cast<ChildSearch*>(data);
    if (ClassOf(child) == search.className) {
        search.found = child;
        return FALSE;
    }
    return TRUE;
}

// The first child of `parent` (at any depth) whose class is `className`.
HWND ChildOfClass(HWND parent, const std::string& className) {
    ChildSearch search{className, nullptr};
    ::EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Memory in another process, for the list view messages whose arguments are pointers: the list view
// reads and writes them in its own address space.
class RemoteBuffer {
  public:
    RemoteBuffer(HANDLE process, std::size_t size)
        : process_(process), address_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (address_ != nullptr) {
            ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        }
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* get() const { return static_cast<char*>(address_); }

  private:
    HANDLE process_;
    void* address_;
};

// The text of cell (row, column) of a list view in another process, via LVM_GETITEMTEXTA.
std::string CellText(HWND list, HANDLE process, int row, int column) {
    constexpr int kTextSize = 1024;
    const RemoteBuffer remote(process, sizeof(LVITEMA) + kTextSize);
    if (remote.get() == nullptr) {
        return "(no memory in the program's process)";
    }
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = remote.get() + sizeof(LVITEMA);
    item.cchTextMax = kTextSize;
    ::WriteProcessMemory(process, remote.get(), &item, sizeof item, nullptr);
    const auto length = ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                       reinterpret_cast<LPARAM>(remote.get()));
    std::vector<char> text(kTextSize, '\0');
    ::ReadProcessMemory(process, remote.get() + sizeof(LVITEMA), text.data(), text.size(), nullptr);
    return std::string(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

int ReadWindow() {
    const HWND main = MainWindow();
    if (main == nullptr) {
        std::fprintf(stderr, "window_reader: no Tavrel window\n");
        return 1;
    }
    std::printf("caption=%s\n", WindowText(main).c_str());
    const HWND list = ChildOfClass(main, WC_LISTVIEWA);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(main, &processId);
    const vcl::UniqueKernelHandle process(
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    if (list == nullptr || !process) {
        std::fprintf(stderr, "window_reader: no report list, or its process cannot be read\n");
        return 1;
    }
    const auto rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        std::printf("row=%s\t%s\n", CellText(list, process.get(), row, 0).c_str(),
                    CellText(list, process.get(), row, 1).c_str());
    }
    return 0;
}

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<BoxSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && ClassOf(window) == "#32770" && ::IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The dialog box (class #32770) that the main window's process shows, if any.
HWND ErrorBox() {
    BoxSearch search{0, nullptr};
    ::GetWindowThreadProcessId(MainWindow(), &search.processId);
    if (search.processId == 0) {
        return nullptr;
    }
    ::EnumWindows(&MatchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int ReadErrorBox() {
    const HWND box = ErrorBox();
    if (box == nullptr) {
        std::fprintf(stderr, "window_reader: no error box\n");
        return 1;
    }
    std::printf("caption=%s\n", WindowText(box).c_str());
    // The message is the box's static control with text (the icon is a static without).
    std::string text;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static" && !WindowText(child).empty()) {
            text = WindowText(child);
            break;
        }
    }
    std::printf("text=%s\n", text.c_str());
    return 0;
}

int Move(const char* from, const char* to) {
    if (!::MoveFileA(from, to)) {
        std::printf("%s\n", vcl::SysErrorMessage(::GetLastError()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc == 2) {
        return ReadWindow();
    }
    if (mode == "errorbox" && argc == 2) {
        return ReadErrorBox();
    }
    if (mode == "move" && argc == 4) {
        return Move(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: window_reader window | errorbox | move FROM TO\n");
    return 2;
}
