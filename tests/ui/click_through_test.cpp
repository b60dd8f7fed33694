// The main window's handlers driven in-process: "Open Directory" with the shell's folder dialog
// answered as a user would, the real scan filling the report, errors in the standard error box, and
// the link label.
#include <windows.h>
// windows.h before the shell's headers
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gui_automation.h"
#include "gui_test_main.h"
#include "repair/folder_scan.h"
#include "report_row.h"
#include "table_builder.h"
#include "test_env.h"
#include "ui/main_window.h"
#include "ui/program_folder.h"
#include "vcl/data/session.h"
#include "vcl/window/password_dialog.h"

namespace {

using namespace tavrel_test;

std::string FullPath(const std::filesystem::path& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.string().c_str(), MAX_PATH, full, nullptr);
    return std::string(full, length);
}

std::int32_t CounterOnDisk(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(header::AutoIncCounter);
    unsigned char bytes[4] = {};
    file.read(reinterpret_cast<char*>(bytes), 4);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | (std::uint32_t{bytes[1]} << 8) |
                                     (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24));
}

// A table with an auto-increment key and the given values and counter.
void WriteAutoIncTable(const std::string& path, std::vector<int> values, std::int32_t counter) {
    TableSpec spec;
    spec.keyFields = 1;
    spec.fields = {autoIncField("Id"), alphaField("Name", 10)};
    for (int value : values) {
        spec.records.push_back({value, "row"});
    }
    spec.counter = counter;
    writeTable(path, spec);
}

// A table without an auto-increment field.
void WritePlainTable(const std::string& path) {
    TableSpec spec;
    spec.fields = {longField("Amount")};
    spec.records = {{10}, {20}};
    spec.counter = 0;
    writeTable(path, spec);
}

using Row = ReportRow;

class ClickThroughTest : public testing::Test {
  protected:
    void SetUp() override {
        form.Show(SW_SHOWNORMAL);
        PumpMessages();
        // The dialog opens at the program's folder; see SettleFolderTimes.
        const std::string start = ui::ProgramFolder();
        SettleFolderTimes(start.substr(0, start.size() - 1));
    }

    // A folder of three tables: one whose counter lags (FIXED), one sound (OK), one without an
    // auto-increment field (OK).
    std::string MakeTablesFolder(const TempDir& dir) {
        WriteAutoIncTable(dir.file("Alpha.db"), {1, 2, 7}, 3);
        WriteAutoIncTable(dir.file("beta.db"), {1, 2, 3}, 3);
        WritePlainTable(dir.file("Gamma.DB"));
        const std::string folder = FullPath(dir.path());
        SettleFolderTimes(folder);
        return folder;
    }

    // Clicks "Open Directory" and answers the folder dialog: confirm `folder`, or cancel when empty.
    // Returns the status line the dialog showed when it opened.
    std::string ClickOpenDirectory(const std::string& folder) {
        std::string openedAt;
        DialogAnswerer answer([&](HWND dialog) {
            openedAt = FolderDialogStatus(dialog);
            // Owned by the main window, with the handler's title and flags (classic dialog, no edit
            // box).
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), form.Handle());
            EXPECT_EQ(FolderDialogTitle(dialog), "Select Directory");
            EXPECT_EQ(FindWindowExA(dialog, nullptr, "Edit", nullptr), nullptr);
            if (folder.empty()) {
                PressButton(dialog, IDCANCEL);
            } else {
                SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
                EXPECT_EQ(FolderDialogStatus(dialog), folder);
                PressButton(dialog, IDOK);
            }
            return true;
        });
        SendMessageA(form.Button3.Handle(), BM_CLICK, 0, 0);  // returns after the dialog and the scan
        EXPECT_EQ(answer.Calls(), 1);
        return openedAt;
    }

    std::vector<Row> Report() const {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < form.list.Count(); ++i) {
            rows.push_back({form.list.ItemText(i, 0), form.list.ItemText(i, 1)});
        }
        return rows;
    }

    Tfrm_autoinc_fixer form;
};

TEST_F(ClickThroughTest, ConfirmedFolderIsShownScannedAndRepaired) {
    TempDir dir;
    const std::string folder = MakeTablesFolder(dir);
    const std::string start = ui::ProgramFolder();

    const std::string openedAt = ClickOpenDirectory(folder);
    EXPECT_EQ(openedAt, start.substr(0, start.size() - 1)) << "the dialog starts at the program's folder";
    EXPECT_EQ(form.Edit1.Text(), folder);
    EXPECT_EQ(Report(), (std::vector<Row>{{"Alpha.db", repair::kStatusFixed},
                                          {"beta.db", repair::kStatusOk},
                                          {"Gamma.DB", repair::kStatusOk}}));
    EXPECT_EQ(CounterOnDisk(dir.file("Alpha.db")), 7);
    EXPECT_EQ(CounterOnDisk(dir.file("beta.db")), 3);
    EXPECT_EQ(CounterOnDisk(dir.file("Gamma.DB")), 0);
}

TEST_F(ClickThroughTest, SecondPassEmptiesTheReportFirst) {
    TempDir first, second;
    ClickOpenDirectory(MakeTablesFolder(first));
    ASSERT_EQ(form.list.Count(), 3u);

    WriteAutoIncTable(second.file("only.db"), {5}, 4);
    const std::string folder = FullPath(second.path());
    SettleFolderTimes(folder);
    ClickOpenDirectory(folder);
    EXPECT_EQ(form.Edit1.Text(), folder);
    EXPECT_EQ(Report(), (std::vector<Row>{{"only.db", repair::kStatusFixed}}));
}

// The window's session asks for a table's password in the password dialog, owned by the window, and
// keeps it for the rest of the pass. Any other dialog would be the error box: it is closed and noted.
TEST_F(ClickThroughTest, AProtectedTableAsksForItsPasswordInTheWindowsDialog) {
    TempDir dir;
    for (const char* name : {"a.db", "b.db"}) {
        TableSpec spec;
        spec.fields = {autoIncField("Id")};
        spec.records = {{1}, {2}, {9}};
        spec.counter = 2;
        spec.password = "s3cret";
        writeTable(dir.file(name), spec);
    }
    const std::string folder = FullPath(dir.path());
    SettleFolderTimes(folder);
    vcl::Session().RemoveAllPasswords();

    int passwordDialogs = 0;
    std::string errorBox;
    DialogAnswerer answer([&](HWND dialog) {
        if (ClassName(GetDlgItem(dialog, 0x3741)) == "SysTreeView32") {  // the folder browser
            SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            PressButton(dialog, IDOK);
            return false;
        }
        if (WindowText(dialog) == vcl::kPasswordDialogCaption) {
            ++passwordDialogs;
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), form.Handle());
            SetDlgItemTextA(dialog, vcl::kPasswordDialogEdit, "s3cret");
            PressButton(dialog, IDOK);
            return false;
        }
        errorBox = ReadMessageBox(dialog).text;
        PressButton(dialog, IDOK);
        return true;
    });
    SendMessageA(form.Button3.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(errorBox, "");
    EXPECT_EQ(passwordDialogs, 1) << "once: the session keeps the password for b.db";
    EXPECT_EQ(Report(), (std::vector<Row>{{"a.db", repair::kStatusFixed}, {"b.db", repair::kStatusFixed}}));
    EXPECT_EQ(CounterOnDisk(dir.file("b.db")), 9);
    vcl::Session().RemoveAllPasswords();
}

TEST_F(ClickThroughTest, CancelledChoiceChangesNothing) {
    // Cancelled on a fresh window: the path box and the report stay empty (the program's own folder
    // is not scanned).
    ClickOpenDirectory("");
    EXPECT_EQ(form.Edit1.Text(), "");
    EXPECT_EQ(form.list.Count(), 0u);

    // Cancelled after a pass: the last pass's folder and rows stay.
    TempDir dir;
    const std::string folder = MakeTablesFolder(dir);
    ClickOpenDirectory(folder);
    const std::vector<Row> before = Report();
    ASSERT_EQ(before.size(), 3u);
    ClickOpenDirectory("");
    EXPECT_EQ(form.Edit1.Text(), folder);
    EXPECT_EQ(Report(), before);
}

TEST_F(ClickThroughTest, ErrorEndsThePassInTheErrorBoxAndTheWindowStaysAsLeft) {
    TempDir dir;
    WriteAutoIncTable(dir.file("a.db"), {1, 2}, 2);
    writeFile(dir.file("b.db"), Bytes(200, 0x5A));  // no table, but long enough for the header read
    WriteAutoIncTable(dir.file("c.db"), {1, 2}, 1);
    const std::string folder = FullPath(dir.path());
    SettleFolderTimes(folder);

    MessageBoxContent box;
    int dialogs = 0;
    DialogAnswerer answer([&](HWND dialog) {
        ++dialogs;
        if (ClassName(GetDlgItem(dialog, 0x3741)) == "SysTreeView32") {  // the folder browser
            SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
            PressButton(dialog, IDOK);
            return false;  // the error box comes next
        }
        box = ReadMessageBox(dialog);
        PressButton(dialog, IDOK);
        return true;
    });
    SendMessageA(form.Button3.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(box.caption, "Tavrel");
    EXPECT_TRUE(box.stopIcon);
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.text, vcl::ErrorBoxText(box.text)) << "ends as the period rule leaves it";

    // The window as the handler left it: the rows up to the failing table, whose status is empty;
    // the table after it not looked at.
    EXPECT_TRUE(IsWindow(form.Handle()));
    EXPECT_EQ(form.Edit1.Text(), folder);
    EXPECT_EQ(Report(), (std::vector<Row>{{"a.db", repair::kStatusOk}, {"b.db", ""}}));
    EXPECT_EQ(CounterOnDisk(dir.file("c.db")), 1);

    // The program goes on: the next pass works, starting with the table component closed.
    TempDir next;
    WriteAutoIncTable(next.file("d.db"), {3}, 3);
    const std::string nextFolder = FullPath(next.path());
    SettleFolderTimes(nextFolder);
    ClickOpenDirectory(nextFolder);
    EXPECT_EQ(Report(), (std::vector<Row>{{"d.db", repair::kStatusOk}}));
}

// Label3Click's call to the shell, recorded instead of starting a browser.
struct ShellCall {
    int calls = 0;
    HWND owner = nullptr;
    std::string verb, file;
    bool noParameters = false, noDirectory = false;
    INT show = -1;
};
ShellCall g_shell;

HINSTANCE WINAPI
RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
    ++g_shell.calls;
    g_shell.owner = owner;
    g_shell.verb = verb != nullptr ? verb : "(null)";
    g_shell.file = file != nullptr ? file : "(null)";
    g_shell.noParameters = parameters == nullptr;
    g_shell.noDirectory = directory == nullptr;
    g_shell.show = show;
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));  // a failure: ignored
}

TEST_F(ClickThroughTest, LinkLabelOpensTheMakersWebAddress) {
    const auto original = Tfrm_autoinc_fixer::shellExecute;
    Tfrm_autoinc_fixer::shellExecute = &RecordShellExecute;
    g_shell = {};
    // A click on the label as the mouse gives it.
    HWND label = form.Label3.Handle();
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    PumpMessages();
    Tfrm_autoinc_fixer::shellExecute = original;

    EXPECT_EQ(g_shell.calls, 1);
    EXPECT_EQ(g_shell.owner, form.Handle());
    EXPECT_EQ(g_shell.verb, "open");
    EXPECT_EQ(g_shell.file, ui::kMakerWebAddress);
    EXPECT_EQ(g_shell.file, form.Label3.Text()) << "the label shows the address it opens";
    EXPECT_TRUE(g_shell.noParameters);
    EXPECT_TRUE(g_shell.noDirectory);
    EXPECT_EQ(g_shell.show, SW_SHOWNORMAL);
    // A failed open is not reported: no box appeared, and the window is as before.
    EXPECT_TRUE(IsWindowEnabled(form.Handle()));
}

}  // namespace
