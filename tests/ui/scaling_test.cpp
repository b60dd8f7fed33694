// Scaling: a form laid out for a text height of 13 grows by measured / 13 where "0" is taller.
#include <windows.h>
// windows.h before commctrl.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui_automation.h"
#include "gui_test_main.h"
#include "ui/main_window.h"
#include "vcl/window/graphics.h"

namespace {

using tavrel_test::ClientBounds;
using tavrel_test::FontOf;

TEST(Scale, RatioOfMeasuredToDesignedTextHeight) {
    EXPECT_TRUE(vcl::TForm::ScaleFor(13, 13).IsIdentity());
    EXPECT_TRUE(vcl::TForm::ScaleFor(0, 13).IsIdentity()) << "no measurement: no scaling";
    const vcl::TScale up = vcl::TForm::ScaleFor(20, 13);
    EXPECT_EQ(up.Apply(13), 20);
    EXPECT_EQ(up.Apply(350), 538);   // 538.46
    EXPECT_EQ(up.Apply(-11), -17);   // font heights are negative; rounding is symmetric
    const vcl::TScale half{39, 26};  // a text height of 19.5 against 13
    EXPECT_EQ(half.Apply(7), 11);    // 10.5 rounds away from zero
    EXPECT_EQ(half.Apply(0), 0);
}

int ColumnWidth(HWND list, int column) {
    return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
}

LONG FontHeight(HWND window) {
    return FontOf(window).lfHeight;
}

// Every status shows whole in the status column, measured with the list's font: the text and the
// list's margins around a cell's text (6 pixels on each side in the system's list view) fit the
// column, and both columns fit the list beside a vertical scroll bar.
void ExpectEveryStatusFits(HWND list) {
    constexpr int kCellMargins = 12;
    HDC dc = GetDC(list);
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    for (const std::string status : {"OK", "FIXED: Table repaired", "ERROR: Unable to repair table"}) {
        SIZE text{};
        GetTextExtentPoint32A(dc, status.c_str(), static_cast<int>(status.size()), &text);
        EXPECT_LE(text.cx + kCellMargins, ColumnWidth(list, 1)) << status;
    }
    SelectObject(dc, before);
    ReleaseDC(list, dc);
    RECT client;
    GetClientRect(list, &client);
    EXPECT_LE(ColumnWidth(list, 0) + ColumnWidth(list, 1) + GetSystemMetrics(SM_CXVSCROLL), client.right);
}

// Checks the main window against its design scaled by `s`.
void ExpectScaledBy(Tfrm_autoinc_fixer& form, const vcl::TScale& s) {
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, s.Apply(560));
    EXPECT_EQ(client.bottom, s.Apply(329));
    struct Box {
        HWND window;
        int left, top, width, height;
    };
    const Box boxes[] = {
        {form.Image1.Handle(), 7, 6, 33, 34},        {form.Button3.Handle(), 8, 55, 104, 21},
        {form.Edit1.Handle(), 120, 56, 433, 21},     {form.list.Handle(), 8, 80, 545, 225},
        {form.StatusBar1.Handle(), 0, 310, 560, 19},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.left);
        const RECT r = ClientBounds(box.window);
        EXPECT_EQ(r.left, s.Apply(box.left));
        EXPECT_EQ(r.top, s.Apply(box.top));
        EXPECT_EQ(r.right - r.left, s.Apply(box.width));
        EXPECT_EQ(r.bottom - r.top, s.Apply(box.height));
    }
    // Labels sized to their text keep their scaled place.
    EXPECT_EQ(ClientBounds(form.Label2.Handle()).left, s.Apply(45));
    EXPECT_EQ(ClientBounds(form.Label3.Handle()).top, s.Apply(16));
    EXPECT_EQ(ColumnWidth(form.list.Handle(), 0), s.Apply(350));
    EXPECT_GE(ColumnWidth(form.list.Handle(), 1), s.Apply(150));
    ExpectEveryStatusFits(form.list.Handle());
    EXPECT_EQ(FontHeight(form.Edit1.Handle()), -s.Apply(11));
    EXPECT_EQ(FontHeight(form.Label1.Handle()), -s.Apply(21));
    EXPECT_EQ(FontHeight(form.Button3.Handle()), -s.Apply(11));
    EXPECT_GE(FontOf(form.Button3.Handle()).lfWeight, FW_BOLD);
    EXPECT_NE(FontOf(form.Label3.Handle()).lfUnderline, 0);
}

TEST(Scale, MainWindowAtOneAndAHalf) {
    const vcl::TScale s{39, 26};
    Tfrm_autoinc_fixer form(s);
    ExpectScaledBy(form, s);
    // The figures themselves, so that the scale is not only applied the same way twice.
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 840);
    EXPECT_EQ(client.bottom, 494);  // 493.5
    EXPECT_EQ(ColumnWidth(form.list.Handle(), 0), 525);
    EXPECT_EQ(ClientBounds(form.list.Handle()).left, 12);
    EXPECT_EQ(ClientBounds(form.list.Handle()).top, 120);
}

// At this screen's dpi, as the program starts. Run by ctest twice: in the usual prefix (96 dpi,
// nothing scales) and in one whose LogPixels is 144 (TAVREL_EXPECT_DPI=144).
TEST(Scale, MainWindowAtTheScreenDpi) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const char* expected = std::getenv("TAVREL_EXPECT_DPI");
    EXPECT_EQ(dpi, expected != nullptr ? std::atoi(expected) : 96);

    const vcl::TFontDesc tahoma8{};
    const vcl::UniqueFont probe = vcl::CreateFontAtScreenDpi(tahoma8);
    const int measured = vcl::MeasureTextHeight(probe.get());
    std::printf("dpi %d: \"0\" in Tahoma 8 is %d pixels high\n", dpi, measured);
    Tfrm_autoinc_fixer form;
    EXPECT_EQ(form.Scale().measured * 13, measured * form.Scale().designed);
    if (dpi == 96) {
        EXPECT_EQ(measured, 13);
        EXPECT_TRUE(form.Scale().IsIdentity());
    } else {
        EXPECT_NEAR(static_cast<double>(measured) / 13.0, dpi / 96.0, 0.1);
    }
    ExpectScaledBy(form, form.Scale());
}

}  // namespace
