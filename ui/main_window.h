// The main window: the form frm_autoinc_fixer with the logo, the title, the link to the maker's web
// site, the "Open Directory" button, the path box, the report and the status bar, and its two
// handlers.
#pragma once

#include <windows.h>
// windows.h before shlobj.h
#include <shlobj.h>

#include <optional>

#include "tavrel_version.h"
#include "vcl/data/table.h"
#include "vcl/window/button.h"
#include "vcl/window/edit.h"
#include "vcl/window/form.h"
#include "vcl/window/image.h"
#include "vcl/window/label.h"
#include "vcl/window/list_view.h"
#include "vcl/window/status_bar.h"

namespace ui {

// The maker's web address (the build's TAVREL_HOMEPAGE): the link label shows it and a click opens it.
inline constexpr const char* kMakerWebAddress = TAVREL_HOMEPAGE;

// The flags of the folder browser: only a folder with a file-system path can be confirmed, the status
// line shows the selection's path, and a typed name is checked (the classic dialog has no edit box,
// so nothing is typed; no BIF_NEWDIALOGSTYLE: the classic fixed-size dialog).
inline constexpr unsigned kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE;

}  // namespace ui

class Tfrm_autoinc_fixer : public vcl::TForm {
  public:
    // Builds the window at the scale measured on this screen, or at `scale` when given.
    explicit Tfrm_autoinc_fixer(std::optional<vcl::TScale> scale = std::nullopt);

    // "Open Directory": ask for a folder starting at the program's own; on a confirmed choice show
    // it in Edit1, empty the report and scan the folder into it. A cancelled choice changes
    // nothing. Whatever the scan raises is left to the form's error handling.
    void Button3Click();
    // The link label: ask the shell to open the maker's web address; the result is ignored.
    void Label3Click();

    vcl::TImage& Image1;
    vcl::TLabel& Label1;
    vcl::TLabel& Label2;
    vcl::TLabel& Label3;
    vcl::TButton& Button3;
    vcl::TEdit& Edit1;
    vcl::TListView& list;
    vcl::TStatusBar& StatusBar1;
    vcl::TTable Table1;  // not visual: the scan opens each table through it

    // How Label3Click reaches the shell: ShellExecuteA, replaced by tests that must not start a
    // browser.
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    static ShellExecuteFunction shellExecute;
};

// The main window, once Application.CreateForm has made it.
extern Tfrm_autoinc_fixer* frm_autoinc_fixer;
