// The folder chooser: its callback against a stand-in dialog window, then the shell's real dialog,
// answered from a timer as a user would.
#include "ui/folder_chooser.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "gui_automation.h"
#include "gui_test_main.h"
#include "test_env.h"
#include "ui/main_window.h"
#include "ui/program_folder.h"
#include "vcl/data/exceptions.h"

namespace {

using tavrel_test::DialogAnswerer;

// A window that stands in for the folder dialog and records the BFFM_* messages sent to it.
struct SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // for BFFM_SETSTATUSTEXTA: the text, copied while the sender's buffer lives
};
std::vector<SentMessage> g_sent;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        SentMessage sent{message, wParam, lParam, {}};
        if (message == BFFM_SETSTATUSTEXTA) {
            sent.text = reinterpret_cast<const char*>(lParam);
        }
        g_sent.push_back(sent);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class BrowseNotifyTest : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TavrelFakeFolderDialog";
        RegisterClassA(&wc);
        dialog = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(dialog, nullptr);
        g_sent.clear();
    }
    void TearDown() override { DestroyWindow(dialog); }

    HWND dialog = nullptr;
};

TEST_F(BrowseNotifyTest, InitializedSelectsTheStartingFolderByPath) {
    const char folder[] = "C:\\windows\\";
    EXPECT_EQ(ui::BrowseNotify(dialog, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(folder)), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, static_cast<UINT>(BFFM_SETSELECTIONA));
    EXPECT_EQ(g_sent[0].message, 1126u);
    EXPECT_EQ(g_sent[0].wParam, 1u);
    EXPECT_EQ(g_sent[0].lParam, reinterpret_cast<LPARAM>(folder)) << "the callback data itself";
}

TEST_F(BrowseNotifyTest, SelectionChangeShowsThePathOrNothing) {
    tavrel_test::TempDir temp;
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA(temp.path().string().c_str(), MAX_PATH, full, nullptr), 0u);
    PIDLIST_ABSOLUTE folder = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &folder), S_OK);
    char windows[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(folder, windows));
    PIDLIST_ABSOLUTE computer = nullptr;  // "My Computer": a virtual folder, no file-system path
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);

    EXPECT_EQ(ui::BrowseNotify(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(folder), 0), 0);
    EXPECT_EQ(ui::BrowseNotify(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(computer), 0), 0);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].message, static_cast<UINT>(BFFM_SETSTATUSTEXTA));
    EXPECT_EQ(g_sent[0].message, 1124u);
    EXPECT_EQ(g_sent[0].wParam, 0u);
    EXPECT_EQ(g_sent[0].text, windows);
    EXPECT_EQ(g_sent[1].message, static_cast<UINT>(BFFM_SETSTATUSTEXTA));
    EXPECT_EQ(g_sent[1].text, "");
    CoTaskMemFree(folder);
    CoTaskMemFree(computer);
}

TEST_F(BrowseNotifyTest, OtherMessagesAreIgnored) {
    const char text[] = "typed";
    EXPECT_EQ(ui::BrowseNotify(dialog, BFFM_VALIDATEFAILEDA, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_EQ(ui::BrowseNotify(dialog, BFFM_IUNKNOWN, 0, 0), 0);
    EXPECT_EQ(ui::BrowseNotify(dialog, 77, 1, 2), 0);
    EXPECT_TRUE(g_sent.empty());
}

// The real dialog.
class FolderDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        start = ui::ProgramFolder();
        ASSERT_FALSE(start.empty());
        tavrel_test::SettleFolderTimes(start.substr(0, start.size() - 1));
        char full[MAX_PATH];
        ASSERT_NE(GetFullPathNameA(temp.path().string().c_str(), MAX_PATH, full, nullptr), 0u);
        target = full;
        tavrel_test::SettleFolderTimes(target);
    }

    tavrel_test::TempDir temp;
    std::string start;   // the program's folder, with its trailing separator, as the program starts
    std::string target;  // a folder to choose
};

TEST_F(FolderDialogTest, OpensAtTheStartingFolderAndCancelLeavesItUnchanged) {
    std::string title, status, caption;
    bool resizable = true, hasEditBox = true;
    DialogAnswerer answer([&](HWND dialog) {
        caption = tavrel_test::WindowText(dialog);
        title = tavrel_test::FolderDialogTitle(dialog);
        status = tavrel_test::FolderDialogStatus(dialog);
        resizable = (GetWindowLongA(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
        hasEditBox = FindWindowExA(dialog, nullptr, "Edit", nullptr) != nullptr;
        tavrel_test::PressButton(dialog, IDCANCEL);
        return true;
    });
    std::string folder = start;
    EXPECT_FALSE(ui::BrowseForDirectory(nullptr, folder, "Select Directory", ui::kBrowseFlags));
    EXPECT_EQ(answer.Calls(), 1);
    EXPECT_EQ(folder, start);
    EXPECT_EQ(title, "Select Directory");
    // Selected at the start: the status line shows the folder as the system spells it, without the
    // trailing separator it was given with.
    EXPECT_EQ(status, start.substr(0, start.size() - 1));
    // The program's flags (no BIF_NEWDIALOGSTYLE, no BIF_EDITBOX): the classic fixed-size dialog, no edit
    // box.
    EXPECT_FALSE(resizable);
    EXPECT_FALSE(hasEditBox);
}

TEST_F(FolderDialogTest, ConfirmedFolderComesBackWithoutTrailingSeparator) {
    std::string status;
    DialogAnswerer answer([&](HWND dialog) {
        // A user moving the selection to the target folder.
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(target.c_str()));
        status = tavrel_test::FolderDialogStatus(dialog);
        tavrel_test::PressButton(dialog, IDOK);
        return true;
    });
    std::string folder = start;
    EXPECT_TRUE(ui::BrowseForDirectory(nullptr, folder, "Select Directory", ui::kBrowseFlags));
    EXPECT_EQ(answer.Calls(), 1);
    EXPECT_EQ(status, target) << "the status line follows the selection";
    EXPECT_EQ(folder, target);
    EXPECT_NE(folder.back(), '\\');
}

TEST_F(FolderDialogTest, DriveRootKeepsItsSeparator) {
    DialogAnswerer answer([&](HWND dialog) {
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\"));
        tavrel_test::PressButton(dialog, IDOK);
        return true;
    });
    std::string folder;  // an empty starting folder is passed as an empty text
    EXPECT_TRUE(ui::BrowseForDirectory(nullptr, folder, "Select Directory", ui::kBrowseFlags));
    EXPECT_EQ(folder, "C:\\");
}

// A folder the ANSI code page cannot spell ("Łódź"; its ANSI look-alike "Lódz" is there too): an error
// naming it, never the look-alike handed back as the choice.
TEST_F(FolderDialogTest, AFolderTheCodePageCannotSpellIsAnErrorNotALookAlike) {
    const std::wstring unspellable = temp.path().wstring() +
                                     L"\\\x0141\x00F3"
                                     L"d\x017A";
    ASSERT_TRUE(CreateDirectoryW(unspellable.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((target + "\\L\xF3"
                                           "dz")
                                     .c_str(),
                                 nullptr));
    tavrel_test::SettleFolderTimes(target +
                                   "\\L\xF3"
                                   "dz");
    DialogAnswerer answer([&](HWND dialog) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(unspellable.c_str()));
        tavrel_test::PressButton(dialog, IDOK);
        return true;
    });
    std::string folder = start;
    std::string message;
    try {
        ui::BrowseForDirectory(nullptr, folder, "Select Directory", ui::kBrowseFlags);
        ADD_FAILURE() << "the look-alike came back as the choice: " << folder;
    } catch (const vcl::Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message,
              "Cannot open folder \"" + target +
                  "\\?\xF3"
                  "d?\": its name has characters that this system's ANSI code page cannot spell; rename it.");
    EXPECT_EQ(folder, start);
}

// "My Computer": a shell item without a file-system path.
struct ComputerItem {
    ComputerItem() { SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item); }
    ~ComputerItem() { CoTaskMemFree(item); }
    PIDLIST_ABSOLUTE item = nullptr;
};

TEST_F(FolderDialogTest, VirtualItemEmptiesTheStatusLineAndCannotBeConfirmed) {
    ComputerItem computer;
    ASSERT_NE(computer.item, nullptr);
    std::string status = "unchanged";
    bool okEnabled = true;
    DialogAnswerer answer([&](HWND dialog) {
        // wParam FALSE: lParam is an item list.
        SendMessageA(dialog, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer.item));
        status = tavrel_test::FolderDialogStatus(dialog);
        okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        tavrel_test::PressButton(dialog, IDCANCEL);
        return true;
    });
    std::string folder = start;
    EXPECT_FALSE(ui::BrowseForDirectory(nullptr, folder, "Select Directory", ui::kBrowseFlags));
    EXPECT_EQ(status, "");
    EXPECT_FALSE(okEnabled) << "BIF_RETURNONLYFSDIRS: only file-system folders can be confirmed";
    EXPECT_EQ(folder, start);
}

// Without BIF_RETURNONLYFSDIRS the shell lets a virtual item be confirmed; having no path, it is
// no folder choice: false, and the folder stays (the display name is not passed off as a path).
TEST_F(FolderDialogTest, ConfirmedItemWithoutPathIsNoChoice) {
    ComputerItem computer;
    ASSERT_NE(computer.item, nullptr);
    bool okEnabled = false;
    DialogAnswerer answer([&](HWND dialog) {
        SendMessageA(dialog, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer.item));
        okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        tavrel_test::PressButton(dialog, okEnabled ? IDOK : IDCANCEL);
        return true;
    });
    std::string folder = start;
    EXPECT_FALSE(ui::BrowseForDirectory(nullptr, folder, "Select Directory", BIF_STATUSTEXT));
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(folder, start);
}

// The starting folder: the program's path up to and including its last '\' or ':'.
TEST(ProgramFolder, UpToAndIncludingTheLastSeparatorOrColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Tools\\Tavrel\\tavrel.exe", "C:\\Tools\\Tavrel\\"},
        {"C:\\tavrel.exe", "C:\\"},
        {"C:tavrel.exe", "C:"},
        {"\\\\server\\share\\tavrel.exe", "\\\\server\\share\\"},
        {"Z:\\a.b\\c:d", "Z:\\a.b\\c:"},
        {"tavrel.exe", ""},
        {"", ""},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(ui::FolderOf(path), folder) << path;
    }
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    const std::string folder = ui::ProgramFolder();
    EXPECT_EQ(folder, ui::FolderOf(self));
    EXPECT_EQ(folder.back(), '\\');
}

}  // namespace
