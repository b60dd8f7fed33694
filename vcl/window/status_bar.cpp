#include "status_bar.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "vcl/data/exceptions.h"

namespace vcl {

namespace {

// A status bar centres the text after one tab and right-aligns the text after two.
std::string AlignedText(const TPanelRecord& panel) {
    switch (panel.alignment) {
        case TAlignment::Center:
            return std::string("\t") + panel.text;
        case TAlignment::RightJustify:
            return std::string("\t\t") + panel.text;
        case TAlignment::LeftJustify:
            break;
    }
    return panel.text;
}

}  // namespace

HWND TStatusBar::CreateHandle(const TCreateContext& context, const TBounds& bounds) {
    // CCS_NORESIZE | CCS_NOPARENTALIGN: the bar keeps the bounds the description gives (the form's
    // size is fixed, so "docked at the bottom" is a fixed place). No SBARS_SIZEGRIP.
    HWND bar =
        CreateChild(context, STATUSCLASSNAMEA, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, bounds);
    // The status bar keeps the system's status-bar font, not the form's.
    ::SendMessageA(bar, WM_SETFONT, 0, FALSE);

    const auto panels = Record().panels;
    if (panels.empty()) {
        return bar;
    }
    // SB_SETPARTS takes each part's right edge; -1 runs to the bar's right edge.
    std::vector<int> edges;
    int right = 0;
    for (const TPanelRecord& panel : panels) {
        if (panel.width < 0) {
            edges.push_back(-1);
            break;
        }
        right += context.scale.Apply(panel.width);
        edges.push_back(right);
    }
    if (!::SendMessageA(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()))) {
        throw Exception(std::string("Cannot divide ") + Name() + " into panels");
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const std::string text = AlignedText(panels[i]);
        // Drawing type 0 in the high byte: the panel is sunken.
        ::SendMessageA(bar, SB_SETTEXTA, i, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return bar;
}

}  // namespace vcl
