// The application object: the standard error box (its text rule, caption and icon), errors raised
// in event handlers, the message loop and the launch's show command.
#include "vcl/window/application.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "gui_automation.h"
#include "gui_test_main.h"
#include "vcl/data/exceptions.h"
#include "vcl/window/button.h"

namespace {

using tavrel_test::DialogAnswerer;
using tavrel_test::MessageBoxContent;

struct PeriodCase {
    const char* message;
    const char* shown;
};

// The last character decides: a period is added unless it is 0x2E or lower.
constexpr PeriodCase kPeriodCases[] = {
    {"Table is damaged", "Table is damaged."},     // a letter
    {"Sharing violation.", "Sharing violation."},  // a period
    {"Trailing space ", "Trailing space "},        // 0x20
    {"(in parentheses)", "(in parentheses)"},      // ')' is 0x29
    {"Bang!", "Bang!"},                            // 0x21
    {"Dash-", "Dash-"},                            // 0x2D, the last that gets none
    {"Path\\", "Path\\."},                         // 0x5C
    {"Ratio 1/", "Ratio 1/."},                     // 0x2F, the first that gets one
    {"Error $2108", "Error $2108."},               // a digit
    {"Line\r\n", "Line\r\n"},                      // control characters
    {"Caf\xe9", "Caf\xe9."},                       // 0xE9: above 0x2E although a signed char is negative
    {"", ""},                                      // empty: nothing added
};

TEST(ErrorBoxText, PeriodRule) {
    for (const PeriodCase& c : kPeriodCases) {
        EXPECT_EQ(vcl::ErrorBoxText(c.message), c.shown) << '"' << c.message << '"';
    }
}

MessageBoxContent ShowAndRead(const std::exception& error) {
    MessageBoxContent seen;
    DialogAnswerer answer([&](HWND box) {
        seen = tavrel_test::ReadMessageBox(box);
        tavrel_test::PressButton(box, IDOK);
        return true;
    });
    vcl::Application.ShowException(error);
    EXPECT_EQ(answer.Calls(), 1) << "one box, closed by its OK";
    return seen;
}

TEST(ErrorBox, CaptionIsTheTitleWithStopIconAndTheMessage) {
    // Windows' message box turns "\r\n" into a line break of its own; the rule is checked above.
    for (const char* message :
         {"Table is damaged", "Sharing violation.", "Trailing space ", "(in parentheses)", ""}) {
        const MessageBoxContent box = ShowAndRead(vcl::Exception(message));
        EXPECT_EQ(box.caption, "Tavrel");
        EXPECT_TRUE(box.stopIcon);
        EXPECT_EQ(box.text, vcl::ErrorBoxText(message));
    }
    const MessageBoxContent std_error = ShowAndRead(std::runtime_error("not a vcl error"));
    EXPECT_EQ(std_error.text, "not a vcl error.");
}

// A small form whose button's handler raises.
class Raiser : public vcl::TForm {
  public:
    Raiser();
    void Button1Click() {
        ++clicks;
        throw vcl::EDBEngineError("The table is damaged", 7);
    }
    int clicks = 0;
};

constexpr vcl::TFormRecord kRaiserForm{.className = "TRaiser",
                                       .caption = "Raiser",
                                       .clientWidth = 200,
                                       .clientHeight = 100};
const std::array kRaiserControls{
    vcl::TControlRecord{.kind = vcl::TControlKind::Button,
                        .name = "Button1",
                        .bounds = {8, 8, 80, 24},
                        .text = "Raise",
                        .tabOrder = 0,
                        .onClick = &vcl::Handler<&Raiser::Button1Click>},
};
Raiser::Raiser() : TForm(kRaiserForm, kRaiserControls) {}

TEST(ErrorBox, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
    Raiser form;
    form.Show(SW_SHOWNORMAL);
    HWND button = form.FindControl<vcl::TButton>("Button1").Handle();
    for (int round = 1; round <= 2; ++round) {
        MessageBoxContent seen;
        DialogAnswerer answer([&](HWND box) {
            seen = tavrel_test::ReadMessageBox(box);
            tavrel_test::PressButton(box, IDOK);
            return true;
        });
        SendMessageA(button, BM_CLICK, 0, 0);  // returns after the handler and the box
        EXPECT_EQ(form.clicks, round);
        EXPECT_EQ(seen.caption, "Tavrel");
        EXPECT_EQ(seen.text, "The table is damaged.");
        EXPECT_TRUE(seen.stopIcon);
        EXPECT_TRUE(IsWindow(form.Handle()));
    }
}

// The message loop: runs until the main form is closed and shows the main form as the launch asked.
class Plain : public vcl::TForm {
  public:
    Plain() : TForm(kPlainForm, {}) {}
    static constexpr vcl::TFormRecord kPlainForm{.className = "TPlain",
                                                 .caption = "Plain",
                                                 .clientWidth = 120,
                                                 .clientHeight = 80};
};

// What the main form looked like once the loop ran; then it is closed as a user would.
HWND g_main;
bool g_minimised, g_maximised, g_visible;
void CALLBACK LookThenClose(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_visible = IsWindowVisible(g_main) != FALSE;
    g_minimised = IsIconic(g_main) != FALSE;
    g_maximised = IsZoomed(g_main) != FALSE;
    PostMessageA(g_main, WM_CLOSE, 0, 0);
}

struct ShowCase {
    int showCommand;
    bool minimised;
    bool maximised;
};

TEST(ApplicationRun, HonoursTheLaunchShowCommandAndEndsWhenTheMainFormCloses) {
    const ShowCase cases[] = {
        {SW_SHOWNORMAL, false, false},
        {SW_SHOWMINIMIZED, true, false},
        {SW_SHOWMINNOACTIVE, true, false},
        {SW_SHOWMAXIMIZED, false, true},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.showCommand);
        vcl::TApplication application;
        Plain* form = nullptr;
        application.CreateForm(form);
        ASSERT_EQ(application.MainForm(), form);
        ASSERT_FALSE(IsWindowVisible(form->Handle())) << "created hidden";

        g_main = form->Handle();
        g_minimised = g_maximised = g_visible = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &LookThenClose);
        ASSERT_NE(timer, 0u);
        application.Run(c.showCommand);  // returns once the main form is closed
        EXPECT_TRUE(g_visible);
        EXPECT_EQ(g_minimised, c.minimised);
        EXPECT_EQ(g_maximised, c.maximised);
        EXPECT_FALSE(IsWindow(g_main));
    }
}

}  // namespace
