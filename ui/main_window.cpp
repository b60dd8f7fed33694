#include "ui/main_window.h"

#include <shellapi.h>

#include <array>
#include <string>

#include "repair/folder_scan.h"
#include "ui/folder_chooser.h"
#include "ui/list_view_report.h"
#include "ui/program_folder.h"
#include "vcl/window/application.h"
#include "vcl/window/session_prompts.h"

Tfrm_autoinc_fixer* frm_autoinc_fixer = nullptr;
Tfrm_autoinc_fixer::ShellExecuteFunction Tfrm_autoinc_fixer::shellExecute = &::ShellExecuteA;

namespace {

using namespace vcl;

// The form as designed: positions and sizes in pixels for a text height of 13 (Tahoma 8 at 96 dpi),
// relative to the client area.
constexpr TFontDesc kTitleFont{"Trebuchet MS", 16, fsBold, clMaroon};
constexpr TFontDesc kLinkFont{"Tahoma", 8, fsUnderline, clBlue};
constexpr TFontDesc kButtonFont{"Tahoma", 8, fsBold, clBlack};

// The status column shows every status whole, in whatever font size the window is scaled to.
constexpr std::array kStatusTexts{repair::kStatusOk, repair::kStatusFixed, repair::kStatusError};
constexpr std::array kReportColumns{
    TColumnRecord{"", 350, TAlignment::LeftJustify},
    TColumnRecord{"", 150, TAlignment::LeftJustify, kStatusTexts},
};
constexpr std::array kStatusPanels{
    TPanelRecord{"Tavrel", -1, TAlignment::Center},
};

constexpr TFormRecord kForm{
    .className = "Tfrm_autoinc_fixer",
    .caption = "Tavrel",
    .left = 317,
    .top = 297,
    .clientWidth = 560,
    .clientHeight = 329,
    .position = TPosition::ScreenCenter,
    .color = clBtnFace,
    .font = TFontDesc{"Tahoma", 8, fsNone, clWindowText},
    .textHeight = 13,
    .icon = kMainIconName,
    .minimizeBox = true,
};

const std::array kControls{
    TControlRecord{.kind = TControlKind::Image,
                   .name = "Image1",
                   .bounds = {7, 6, 33, 34},
                   .text = kMainIconName},
    TControlRecord{.kind = TControlKind::Label,
                   .name = "Label1",
                   .bounds = {44, 4, 228, 27},
                   .text = "Tavrel",
                   .font = &kTitleFont,
                   .autoSize = true},
    TControlRecord{.kind = TControlKind::Label,
                   .name = "Label2",
                   .bounds = {45, 29, 204, 13},
                   .text = "Fix Key Violation errors on Paradox tables.",
                   .autoSize = true},
    TControlRecord{.kind = TControlKind::Label,
                   .name = "Label3",
                   .bounds = {384, 16, 135, 13},
                   .text = ui::kMakerWebAddress,
                   .font = &kLinkFont,
                   .cursor = TCursor::HandPoint,
                   .autoSize = true,
                   .onClick = &Handler<&Tfrm_autoinc_fixer::Label3Click>},
    TControlRecord{.kind = TControlKind::Button,
                   .name = "Button3",
                   .bounds = {8, 55, 104, 21},
                   .text = "Open Directory",
                   .font = &kButtonFont,
                   .tabOrder = 2,
                   .onClick = &Handler<&Tfrm_autoinc_fixer::Button3Click>},
    TControlRecord{.kind = TControlKind::Edit,
                   .name = "Edit1",
                   .bounds = {120, 56, 433, 21},
                   .color = clSilver,
                   .tabOrder = 1,
                   .readOnly = true},
    TControlRecord{.kind = TControlKind::ListView,
                   .name = "list",
                   .bounds = {8, 80, 545, 225},
                   .color = clWindow,
                   .tabOrder = 0,
                   .columns = kReportColumns},
    TControlRecord{.kind = TControlKind::StatusBar,
                   .name = "StatusBar1",
                   .bounds = {0, 310, 560, 19},
                   .panels = kStatusPanels},
};

}  // namespace

Tfrm_autoinc_fixer::Tfrm_autoinc_fixer(std::optional<vcl::TScale> scale)
    : TForm(kForm, kControls, scale),
      Image1(FindControl<TImage>("Image1")),
      Label1(FindControl<TLabel>("Label1")),
      Label2(FindControl<TLabel>("Label2")),
      Label3(FindControl<TLabel>("Label3")),
      Button3(FindControl<TButton>("Button3")),
      Edit1(FindControl<TEdit>("Edit1")),
      list(FindControl<TListView>("list")),
      StatusBar1(FindControl<TStatusBar>("StatusBar1")) {
    // The tables the window opens go through the default session: it asks for passwords in the
    // password dialog and shows the hourglass while it starts.
    UseSessionPrompts(Session());
}

void Tfrm_autoinc_fixer::Button3Click() {
    std::string folder = ui::ProgramFolder();
    // A cancelled choice leaves everything as it was: the path box and the last pass's report.
    if (!ui::BrowseForDirectory(Handle(), folder, "Select Directory", ui::kBrowseFlags)) {
        return;
    }
    Edit1.SetText(folder);
    list.Clear();
    ui::ListViewReport report(list);
    repair::ScanFolder(folder, report, Table1);
}

void Tfrm_autoinc_fixer::Label3Click() {
    // The result is ignored: if no browser opens, there is nothing useful to tell the user.
    shellExecute(Handle(), "open", ui::kMakerWebAddress, nullptr, nullptr, SW_SHOWNORMAL);
}
