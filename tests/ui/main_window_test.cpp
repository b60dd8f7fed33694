// The main window as it is built: frame, size, place, every control with its class, bounds, text,
// font and colours, the report's and the status bar's set-up, the Tab order and the focus.
#include "ui/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_automation.h"
#include "gui_test_main.h"
#include "vcl/window/gui_handles.h"

namespace {

using tavrel_test::ClassName;
using tavrel_test::ClientBounds;
using tavrel_test::FontOf;
using tavrel_test::WindowText;

// Builds a main window afresh for each test and compares what Windows reports about its live
// handles with the designed look: styles, bounds, fonts, colours, columns, panels, Tab order and
// icon. The form is constructed with the fixture, before SetUp shows it and drains the queue, so
// no test inherits another's window. Expected positions are literal pixels and hold just at
// identity scale; SetUp asserts that first, and a failure there skips the test body. Where a
// property is decided while handling a message, such as a colour or the pointer, the test sends
// that message to the form itself and inspects the result.
class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // The description is laid out for the height of "0" in Tahoma 8 at 96 dpi; this prefix has
        // that height, so nothing is scaled and the designed figures must hold exactly.
        ASSERT_TRUE(form.Scale().IsIdentity()) << "text height " << form.Scale().measured;
        form.Show(SW_SHOWNORMAL);
        SetForegroundWindow(form.Handle());
        // Messages left in the queue by showing and activating are handled here, before a test
        // body reads the focus or the bounds.
        tavrel_test::PumpMessages();
    }

    Tfrm_autoinc_fixer form;
};

TEST_F(MainWindowTest, FixedSingleBorderWithMinimiseBoxOnly) {
    const LONG style = GetWindowLongA(form.Handle(), GWL_STYLE);
    // WS_CAPTION is itself two bits (WS_BORDER and WS_DLGFRAME), so the masked value is compared
    // with the whole mask; a test for non-zero would pass with just one bit set.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(GetMenu(form.Handle()), nullptr);
    EXPECT_EQ(WindowText(form.Handle()), "Tavrel");
    EXPECT_EQ(ClassName(form.Handle()), "Tfrm_autoinc_fixer");
}

TEST_F(MainWindowTest, ClientAreaIs560By329AndCentredOnTheScreen) {
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 329);

    // Centred, not at the designed 317, 297.
    RECT frame;
    GetWindowRect(form.Handle(), &frame);
    // One pixel of tolerance absorbs the halving of odd sizes: a frame 567 wide on a 1024 screen
    // placed at 228 ends at 795, and (228 + 795) / 2 is 511 against 512. The centre is that of the
    // whole primary screen, not of the work area without the taskbar.
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST_F(MainWindowTest, BackgroundIsButtonFace) {
    HDC dc = CreateCompatibleDC(nullptr);
    const vcl::WindowDC screen(nullptr);
    // Made from the screen's DC because a new memory DC holds a monochrome bitmap; one compatible
    // with that could not keep the face colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), 4, 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The form erases into the DC it is handed, so the background can be read back without
    // depending on what covers the window on screen.
    SendMessageA(form.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

struct ExpectedControl {
    const char* name;
    const char* windowClass;
    RECT bounds;  // left, top, right, bottom; labels sized to their text: left and top only
    // When true, the size is compared with the text measured at run time, and right and bottom
    // serve just as the designed size for a looser check.
    bool sizedToText;
    // nullptr: not checked, while "" demands an empty text.
    const char* text;
    const char* face;  // nullptr: not checked (the status bar keeps the system's font)
    // Given as a positive number; LOGFONT carries it negated.
    LONG charHeight;
    bool bold;
    bool underline;
};

TEST_F(MainWindowTest, EveryControlAsDesigned) {
    const std::vector<ExpectedControl> expected{
        {"Image1", "Static", {7, 6, 40, 40}, false, nullptr, nullptr, 0, false, false},
        {"Label1", "Static", {44, 4, 272, 31}, true, "Tavrel", "Trebuchet MS", 21, true, false},
        {"Label2",
         "Static",
         {45, 29, 249, 42},
         true,
         "Fix Key Violation errors on Paradox tables.",
         "Tahoma",
         11,
         false,
         false},
        {"Label3", "Static", {384, 16, 519, 29}, true, TAVREL_HOMEPAGE, "Tahoma", 11, false, true},
        {"Button3", "Button", {8, 55, 112, 76}, false, "Open Directory", "Tahoma", 11, true, false},
        {"Edit1", "Edit", {120, 56, 553, 77}, false, "", "Tahoma", 11, false, false},
        {"list", "SysListView32", {8, 80, 553, 305}, false, "", "Tahoma", 11, false, false},
        {"StatusBar1", "msctls_statusbar32", {0, 310, 560, 329}, false, nullptr, nullptr, 0, false, false},
    };
    // Matched to the table above by position, not by name: a control added to one list must be
    // added at the same place in the other, or bounds are checked against the wrong window.
    const std::vector<std::pair<const char*, HWND>> handles{
        {"Image1", form.Image1.Handle()},   {"Label1", form.Label1.Handle()},
        {"Label2", form.Label2.Handle()},   {"Label3", form.Label3.Handle()},
        {"Button3", form.Button3.Handle()}, {"Edit1", form.Edit1.Handle()},
        {"list", form.list.Handle()},       {"StatusBar1", form.StatusBar1.Handle()},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& want = expected[i];
        HWND control = handles[i].second;
        SCOPED_TRACE(want.name);
        // Fatal, and it ends the whole test rather than this pass, because the checks below need a
        // live window.
        ASSERT_TRUE(IsWindow(control));
        EXPECT_EQ(GetParent(control), form.Handle());
        EXPECT_TRUE(IsWindowVisible(control));
        EXPECT_EQ(ClassName(control), want.windowClass);
        const RECT got = ClientBounds(control);
        EXPECT_EQ(got.left, want.bounds.left);
        EXPECT_EQ(got.top, want.bounds.top);
        if (want.sizedToText) {
            // Sized to the text in the label's own font, as this system renders it; the designed
            // size is what Windows' fonts give, so the two stay close.
            HDC screen = GetDC(nullptr);
            // DrawText measures with the font selected into the DC, so the label's own font has to
            // be in place before the call.
            HGDIOBJ old =
                SelectObject(screen, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
            RECT text{0, 0, 0, 0};
            // DT_CALCRECT draws nothing and fits the rectangle to the text; as it starts at 0, 0,
            // right and bottom become width and height. DT_NOPREFIX measures an ampersand as a
            // character.
            DrawTextA(screen, want.text, -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(screen, old);
            ReleaseDC(nullptr, screen);
            EXPECT_EQ(got.right - got.left, text.right);
            EXPECT_EQ(got.bottom - got.top, text.bottom);
            const LONG designedWidth = want.bounds.right - want.bounds.left;
            if (std::string(want.name) != "Label1") {  // Trebuchet MS is not installed here
                // A fifth of the designed width either way: Label2 is designed 249 - 45 = 204
                // wide, so up to 40 pixels of difference pass.
                EXPECT_NEAR(got.right - got.left, designedWidth, designedWidth / 5);
                EXPECT_NEAR(got.bottom - got.top, want.bounds.bottom - want.bounds.top, 2);
            }
        } else {
            EXPECT_EQ(got.right, want.bounds.right);
            EXPECT_EQ(got.bottom, want.bounds.bottom);
        }
        if (want.text != nullptr) {
            EXPECT_EQ(WindowText(control), want.text);
        }
        if (want.face != nullptr) {
            const LOGFONTA lf = FontOf(control);
            EXPECT_STREQ(lf.lfFaceName, want.face);
            // A negative lfHeight asks for a character height instead of a cell height. Tahoma 8
            // at 96 dpi is 8 * 96 / 72 = 10.67, rounded to 11, hence -11.
            EXPECT_EQ(lf.lfHeight, -want.charHeight);
            EXPECT_EQ(lf.lfWeight >= FW_BOLD, want.bold);
            EXPECT_EQ(lf.lfUnderline != 0, want.underline);
            EXPECT_EQ(lf.lfItalic, 0);
            EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
        }
    }
}

// The colours a control is drawn in: what the form answers to its WM_CTLCOLOR* message.
struct DrawnColours {
    COLORREF text;
    COLORREF background;
    COLORREF brush;
};

// Plays the control's part: it sends the form the colour request with a scratch DC, then reads
// what the form set in the DC and the colour of the brush it returned. The brush stays with
// whoever supplied it, so it is not deleted here. With no brush, lb keeps its zeros and the brush
// colour reads as black.
DrawnColours ColoursOf(HWND form, HWND control, UINT message) {
    HDC dc = CreateCompatibleDC(nullptr);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(form, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    LOGBRUSH lb{};
    GetObjectA(brush, sizeof lb, &lb);
    // Text and background colours live in the DC, so they are read before it is deleted.
    DrawnColours colours{GetTextColor(dc), GetBkColor(dc), lb.lbColor};
    DeleteDC(dc);
    return colours;
}

TEST_F(MainWindowTest, ColoursOfTitleLinkLabelAndPathBox) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const DrawnColours title = ColoursOf(form.Handle(), form.Label1.Handle(), WM_CTLCOLORSTATIC);
    EXPECT_EQ(title.text, RGB(128, 0, 0));
    EXPECT_EQ(title.brush, face);
    const DrawnColours link = ColoursOf(form.Handle(), form.Label3.Handle(), WM_CTLCOLORSTATIC);
    EXPECT_EQ(link.text, RGB(0, 0, 255));
    const DrawnColours subtitle = ColoursOf(form.Handle(), form.Label2.Handle(), WM_CTLCOLORSTATIC);
    EXPECT_EQ(subtitle.text, GetSysColor(COLOR_WINDOWTEXT));
    // A read-only edit asks with WM_CTLCOLORSTATIC.
    const DrawnColours path = ColoursOf(form.Handle(), form.Edit1.Handle(), WM_CTLCOLORSTATIC);
    // The background colour lies behind the characters and the brush fills the rest of the box; if
    // they differed, the path would stand on a strip of another colour.
    EXPECT_EQ(path.background, RGB(192, 192, 192));
    EXPECT_EQ(path.brush, RGB(192, 192, 192));
}

TEST_F(MainWindowTest, LinkLabelShowsTheHandPointer) {
    const LONG style = GetWindowLongA(form.Label3.Handle(), GWL_STYLE);
    // Without SS_NOTIFY a static control is transparent to hit tests, and the mouse would reach
    // the form instead of the label.
    EXPECT_NE(style & SS_NOTIFY, 0) << "the link must take clicks";
    EXPECT_EQ(GetWindowLongA(form.Label2.Handle(), GWL_STYLE) & SS_NOTIFY, 0);
    // Sent as Windows does when the pointer moves: wParam names the window under it, lParam holds
    // the hit-test code in the low word and the mouse message in the high word. The real pointer
    // need not be over the link.
    SendMessageA(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Label3.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
}

TEST_F(MainWindowTest, PathBoxIsReadOnlyAndEmpty) {
    HWND edit = form.Edit1.Handle();
    EXPECT_NE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_NE(GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    // Sent straight to the edit, so the result does not depend on which control has the focus.
    SendMessageA(edit, WM_CHAR, 'x', 0);
    EXPECT_EQ(WindowText(edit), "");
}

TEST_F(MainWindowTest, ReportIsAnEmptySingleSelectionReportWithTwoBareColumns) {
    HWND list = form.list.Handle();
    const LONG style = GetWindowLongA(list, GWL_STYLE);
    // The view type is a value in a two-bit field, not a flag, so it is masked and compared;
    // LVS_LIST contains the LVS_REPORT bit too.
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_NE(style & LVS_SINGLESEL, 0);
    EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0) << "the selection hides while the list has no focus";
    EXPECT_EQ(style & LVS_EDITLABELS, 0);
    EXPECT_EQ(style & (LVS_SORTASCENDING | LVS_SORTDESCENDING), 0);
    EXPECT_NE(style & LVS_NOSORTHEADER, 0) << "header clicks do nothing";
    EXPECT_EQ(style & LVS_NOCOLUMNHEADER, 0);
    EXPECT_NE(GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    // The list view keeps these extended styles itself, apart from GWL_EXSTYLE, so they are asked
    // for by message.
    EXPECT_NE(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);

    auto header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
    // The status column is widened to its texts (see the scaling tests); never below its design.
    const int widths[] = {350, 150};
    for (int i = 0; i < 2; ++i) {
        // Filled beforehand so that an empty string below shows that the control really wrote an
        // empty caption.
        char text[64] = "not empty";
        LVCOLUMNA column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        if (i == 0) {
            EXPECT_EQ(column.cx, widths[i]);
        } else {
            EXPECT_GE(column.cx, widths[i]);
        }
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
        EXPECT_STREQ(text, "");
    }
}

TEST_F(MainWindowTest, StatusBarHasOneSunkenCentredPanelAcrossTheBar) {
    HWND bar = form.StatusBar1.Handle();
    int edges[4] = {};
    // The return value is the number of parts; the 4 is just the room in edges.
    ASSERT_EQ(SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 1);
    // A right edge of -1 means the part runs to the end of the bar.
    EXPECT_EQ(edges[0], -1);
    char text[64] = {};
    const LRESULT info = SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    // The high word holds the drawing type. Sunken is the default and has no bit of its own, so it
    // is shown by the absence of the two others.
    EXPECT_EQ(HIWORD(info) & (SBT_NOBORDERS | SBT_POPOUT), 0) << "sunken";
    EXPECT_STREQ(text, "\tTavrel") << "one tab: centred";
    EXPECT_EQ(GetWindowLongA(bar, GWL_STYLE) & SBARS_SIZEGRIP, 0);
}

TEST_F(MainWindowTest, TabCyclesReportPathBoxButtonAndActivationFocusesTheReport) {
    EXPECT_EQ(GetFocus(), form.list.Handle());
    HWND form_ = form.Handle();
    // FALSE searches forwards; the third step wraps from the button back to the report and closes
    // the cycle.
    EXPECT_EQ(GetNextDlgTabItem(form_, form.list.Handle(), FALSE), form.Edit1.Handle());
    EXPECT_EQ(GetNextDlgTabItem(form_, form.Edit1.Handle(), FALSE), form.Button3.Handle());
    EXPECT_EQ(GetNextDlgTabItem(form_, form.Button3.Handle(), FALSE), form.list.Handle());

    // Deactivated with the focus on the button, the form gives it back when it is active again.
    SetFocus(form.Button3.Handle());
    SendMessageA(form_, WM_ACTIVATE, WA_INACTIVE, 0);
    // Dropping the focus in between makes the last check meaningful: without it the button would
    // still have the focus even if the form restored nothing.
    SetFocus(nullptr);
    SendMessageA(form_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), form.Button3.Handle());
}

TEST_F(MainWindowTest, LogoIsTheMainIconAtIconSizeTopLeftOverTheBackground) {
    HICON picture = form.Image1.Picture();
    ASSERT_NE(picture, nullptr) << "the executable carries the main icon";
    ICONINFO info{};
    // GetIconInfo hands out new copies of both bitmaps, which the caller must delete, as is done
    // below.
    ASSERT_TRUE(GetIconInfo(picture, &info));
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(colour.bmHeight, GetSystemMetrics(SM_CYICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // Draw the image control into a bitmap of its size, as its WM_DRAWITEM would.
    HDC dc = CreateCompatibleDC(nullptr);
    const vcl::WindowDC screen(nullptr);
    // 33 by 34 is the control's designed size, from 7, 6 to 40, 40, one column and two rows more
    // than a 32 x 32 icon.
    HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), 33, 34);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(form.Image1.Handle()));
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = form.Image1.Handle();
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 33, 34};
    EXPECT_TRUE(SendMessageA(form.Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The cylinder's body fills the icon's left half; outside the 32 x 32 image the background shows.
    EXPECT_NE(GetPixel(dc, 10, 20), face);
    // The icon covers 0 to 31 in both directions, so these three points lie just outside it:
    // beyond the corner, to the right and below.
    EXPECT_EQ(GetPixel(dc, 32, 33), face);
    EXPECT_EQ(GetPixel(dc, 32, 0), face);
    EXPECT_EQ(GetPixel(dc, 0, 33), face);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // The window's icon is the main icon, not the system's default one.
    auto classIcon = reinterpret_cast<HICON>(GetClassLongPtrA(form.Handle(), GCLP_HICON));
    EXPECT_NE(classIcon, nullptr);
    EXPECT_NE(classIcon, LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
}

}  // namespace
