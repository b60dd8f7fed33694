#include "gui_automation.h"

#include <map>

namespace tavrel_test {

namespace {

// Thread timers carry no pointer; the timer id finds its answerer.
std::map<UINT_PTR, DialogAnswerer*>& Answerers() {
    static std::map<UINT_PTR, DialogAnswerer*> answerers;
    return answerers;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && ClassName(window) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The classic folder browser's controls have these identifiers on Windows and in Wine alike.
constexpr int kFolderDialogTitleId = 0x3742;
constexpr int kFolderDialogStatusId = 0x3743;

}  // namespace

DialogAnswerer::DialogAnswerer(std::function<bool(HWND)> onDialog) : onDialog_(std::move(onDialog)) {
    timer_ = SetTimer(nullptr, 0, 50, &DialogAnswerer::OnTimer);
    Answerers()[timer_] = this;
}

DialogAnswerer::~DialogAnswerer() {
    if (!done_) {
        KillTimer(nullptr, timer_);
    }
    Answerers().erase(timer_);
}

void CALLBACK DialogAnswerer::OnTimer(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    auto it = Answerers().find(id);
    if (it == Answerers().end()) {
        KillTimer(nullptr, id);
        return;
    }
    DialogAnswerer& self = *it->second;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr || self.done_) {
        return;
    }
    // Stop first: answering may run a nested modal loop that dispatches this timer again.
    KillTimer(nullptr, id);
    ++self.calls_;
    bool answered = true;
    try {
        answered = self.onDialog_(dialog);
    } catch (...) {
        answered = true;  // nothing may unwind into the modal loop; the test sees the missing answer
    }
    if (answered) {
        self.done_ = true;
    } else {
        self.timer_ = SetTimer(nullptr, 0, 50, &DialogAnswerer::OnTimer);
        Answerers().erase(id);
        Answerers()[self.timer_] = &self;
    }
}

std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassName(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

RECT ClientBounds(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTA FontOf(HWND window) {
    // No font (nullptr, the system font) leaves every field zero, which no test expects.
    LOGFONTA lf{};
    if (const auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0))) {
        GetObjectA(font, sizeof lf, &lf);
    }
    return lf;
}

MessageBoxContent ReadMessageBox(HWND box) {
    MessageBoxContent content;
    content.caption = WindowText(box);
    // The text is the static with identifier 0xFFFF on Windows and in Wine.
    content.text = WindowText(GetDlgItem(box, 0xFFFF));
    HICON stop = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_HAND));
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            content.stopIcon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == stop;
        }
    }
    return content;
}

void PressButton(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string FolderDialogStatus(HWND dialog) {
    return WindowText(GetDlgItem(dialog, kFolderDialogStatusId));
}

std::string FolderDialogTitle(HWND dialog) {
    return WindowText(GetDlgItem(dialog, kFolderDialogTitleId));
}

void SettleFolderTimes(const std::string& path) {
    std::string folder = path;
    while (!folder.empty()) {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            while (FindNextFileA(find, &entry)) {
            }
            FindClose(find);
        }
        const std::size_t separator = folder.find_last_of('\\');
        if (separator == std::string::npos) {
            break;
        }
        folder.resize(separator);
    }
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace tavrel_test
