// The declarative description a form is built from: one record for the window and a table of
// control records (kind, name, bounds, texts, font, colours, handlers). Positions and sizes are in
// pixels as designed (for the form's designed text height); the form scales them when it builds.
#pragma once

#include <windows.h>

#include <span>

#include "graphics.h"

namespace vcl {

class TForm;

// A click handler: a plain function taking the form. Handler<&TMyForm::Button1Click> makes one
// from a member function of the form's class.
using TNotifyEvent = void (*)(TForm& sender);

namespace detail {
template <typename Method>
struct MethodClass;
template <typename Class>
struct MethodClass<void (Class::*)()> {
    using type = Class;
};
}  // namespace detail

template <auto Method>
void Handler(TForm& sender) {
    using Form = typename detail::MethodClass<decltype(Method)>::type;
    (static_cast<Form&>(sender).*Method)();
}

struct TBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class TControlKind { Label, Image, ListView, Edit, Button, StatusBar };
enum class TCursor { Default, HandPoint };
enum class TAlignment { LeftJustify, Center, RightJustify };

// A list view column: caption, width, alignment, and the texts it must show whole: the column is
// widened to the widest of them in the list's font, as far as the list's width allows.
struct TColumnRecord {
    const char* caption = "";
    int width = 50;
    TAlignment alignment = TAlignment::LeftJustify;
    std::span<const char* const> fitTexts = {};
};

// A status bar panel; width -1 stretches it to the bar's right edge.
struct TPanelRecord {
    const char* text = "";
    int width = -1;
    TAlignment alignment = TAlignment::LeftJustify;
};

struct TControlRecord {
    TControlKind kind;
    const char* name;
    TBounds bounds;
    const char* text = "";
    const TFontDesc* font = nullptr;  // nullptr: the form's font
    TColor color = clNone;            // background; clNone: the form's
    TCursor cursor = TCursor::Default;
    int tabOrder = -1;  // position in the Tab cycle, from 0; -1: no tab stop
    bool readOnly = false;
    bool autoSize = false;  // labels: the size follows the text in the control's font
    std::span<const TColumnRecord> columns = {};
    std::span<const TPanelRecord> panels = {};
    TNotifyEvent onClick = nullptr;
};

enum class TPosition { Designed, ScreenCenter };

struct TFormRecord {
    const char* className;  // also the window class name
    const char* caption;
    int left = 0;  // designed position, used with TPosition::Designed
    int top = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    TPosition position = TPosition::Designed;
    TColor color = clBtnFace;
    TFontDesc font = {};
    int textHeight = 13;         // the height of "0" in `font` the layout was designed for
    const char* icon = nullptr;  // icon resource name in the executable; nullptr: the system's
    bool minimizeBox = true;
};

}  // namespace vcl
