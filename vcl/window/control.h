// Base of the controls a form is built from: one child window made from one control record.
#pragma once

#include <windows.h>

#include <string>

#include "form_description.h"
#include "graphics.h"
#include "gui_handles.h"

namespace vcl {

// What a control needs from its form while it creates its window.
struct TCreateContext {
    HWND parent = nullptr;
    int id = 0;  // the child window's identifier
    TScale scale;
    HFONT formFont = nullptr;
    const TFontDesc* formFontDesc = nullptr;
    TColor formColor = clBtnFace;
};

class TControl {
  public:
    explicit TControl(const TControlRecord& record) noexcept : record_(record) {}
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const char* Name() const noexcept { return record_.name; }
    const TControlRecord& Record() const noexcept { return record_; }
    HWND Handle() const noexcept { return handle_; }
    HFONT Font() const noexcept { return font_; }

    // Creates the child window, sized and placed by the record scaled by `context.scale`, and gives
    // it its font. Raises vcl::Exception when the window cannot be created.
    void Create(const TCreateContext& context);

    std::string Text() const;
    void SetText(const std::string& text);

    // WM_CTLCOLOR*: sets the text and background colours into `dc` and returns the background
    // brush, or nullptr to leave the control's colours to the system.
    virtual HBRUSH CtlColor(HDC dc) noexcept;
    // WM_DRAWITEM for an owner-drawn control; true when the control drew itself.
    virtual bool DrawItem(const DRAWITEMSTRUCT& item) noexcept;
    // The notification code that means "clicked" in this control's WM_COMMAND, or -1 for none.
    virtual int ClickCode() const noexcept { return -1; }
    // WM_SETCURSOR over the control: true when the control set its own cursor.
    bool SetCursor() const noexcept;

  protected:
    // Creates the window itself; `bounds` are already scaled.
    virtual HWND CreateHandle(const TCreateContext& context, const TBounds& bounds) = 0;

    // CreateWindowExA for a visible child of the form, raising vcl::Exception on failure.
    HWND CreateChild(const TCreateContext& context,
                     const char* windowClass,
                     DWORD style,
                     DWORD exStyle,
                     const TBounds& bounds) const;

    // The colour the control's text is drawn in: its own font's, or the form font's.
    TColor TextColor() const noexcept { return textColor_; }
    // The background: the record's colour, or the form's.
    TColor BackgroundColor() const noexcept { return backgroundColor_; }
    HBRUSH BackgroundBrush() const noexcept { return backgroundBrush_; }

  private:
    const TControlRecord& record_;
    HWND handle_ = nullptr;  // owned by the form's window, which destroys its children with itself
    UniqueFont ownFont_;     // the record's font, when it has one; outlives the window (see TForm)
    HFONT font_ = nullptr;
    TColor textColor_ = clWindowText;
    TColor backgroundColor_ = clBtnFace;
    UniqueBrush ownBrush_;
    HBRUSH backgroundBrush_ = nullptr;
};

}  // namespace vcl
