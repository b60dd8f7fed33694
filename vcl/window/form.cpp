#include "form.h"

#include <algorithm>
#include <string>

#include "application.h"
#include "button.h"
#include "edit.h"
#include "image.h"
#include "label.h"
#include "list_view.h"
#include "status_bar.h"
#include "vcl/data/sys_error.h"

namespace vcl {

namespace {

// Child window identifiers start above IDOK/IDCANCEL: IsDialogMessageA sends WM_COMMAND with those
// for Enter and Escape, and they must not look like a control's notification.
constexpr int kFirstControlId = 100;

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

std::unique_ptr<TControl> MakeControl(const TControlRecord& record) {
    switch (record.kind) {
        case TControlKind::Label:
            return std::make_unique<TLabel>(record);
        case TControlKind::Image:
            return std::make_unique<TImage>(record);
        case TControlKind::ListView:
            return std::make_unique<TListView>(record);
        case TControlKind::Edit:
            return std::make_unique<TEdit>(record);
        case TControlKind::Button:
            return std::make_unique<TButton>(record);
        case TControlKind::StatusBar:
            return std::make_unique<TStatusBar>(record);
    }
    throw Exception(std::string("Unknown kind of control ") + record.name);
}

HICON LoadSharedIcon(const char* name, int sizeMetricX, int sizeMetricY) noexcept {
    HANDLE icon = nullptr;
    if (name != nullptr) {
        icon = ::LoadImageA(::GetModuleHandleA(nullptr), name, IMAGE_ICON, ::GetSystemMetrics(sizeMetricX),
                            ::GetSystemMetrics(sizeMetricY), LR_SHARED);
    }
    if (icon == nullptr) {
        icon = ::LoadImageA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION), IMAGE_ICON, 0, 0,
                            LR_SHARED | LR_DEFAULTSIZE);
    }
    return static_cast<HICON>(icon);
}

}  // namespace

TScale TForm::ScaleFor(int measured, int designed) noexcept {
    if (measured <= 0 || designed <= 0 || measured == designed) {
        return TScale{1, 1};
    }
    return TScale{measured, designed};
}

TForm::TForm(const TFormRecord& form, std::span<const TControlRecord> controls, std::optional<TScale> scale)
    : record_(form) {
    if (scale) {
        scale_ = *scale;
    } else {
        // The description was laid out where "0" in the form's font was textHeight pixels high;
        // measure it here, at this screen's dpi, and scale everything by the ratio.
        const UniqueFont probe = CreateFontAtScreenDpi(record_.font);
        scale_ = ScaleFor(MeasureTextHeight(probe.get()), record_.textHeight);
    }
    font_ = CreateFontFor(record_.font, scale_);
    background_ = BrushFor(record_.color, ownBrush_);
    RegisterWindowClass();

    const DWORD style = kFormStyle | (record_.minimizeBox ? WS_MINIMIZEBOX : 0u);
    RECT frame{0, 0, scale_.Apply(record_.clientWidth), scale_.Apply(record_.clientHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = record_.left;
    int top = record_.top;
    if (record_.position == TPosition::ScreenCenter) {
        // Centred once, on the primary screen; the user may move it afterwards.
        left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    // WM_NCCREATE binds the window to this object (see WindowProc); window_ takes it there.
    HWND window = ::CreateWindowExA(0, record_.className, record_.caption, style, left, top, width, height,
                                    nullptr, nullptr, ::GetModuleHandleA(nullptr), this);
    if (window == nullptr) {
        RaiseLastOSError(std::string("Cannot create the window ") + record_.className);
    }
    CreateControls(controls);
}

TForm::~TForm() = default;

void TForm::RegisterWindowClass() const {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExA(instance, record_.className, &existing)) {
        return;  // a second form of the same class (tests build several)
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TForm::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadSharedIcon(record_.icon, SM_CXICON, SM_CYICON);
    wc.hIconSm = LoadSharedIcon(record_.icon, SM_CXSMICON, SM_CYSMICON);
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr;  // WM_ERASEBKGND paints the form's colour
    wc.lpszClassName = record_.className;
    if (::RegisterClassExA(&wc) == 0) {
        RaiseLastOSError(std::string("Cannot register the window class ") + record_.className);
    }
}

void TForm::CreateControls(std::span<const TControlRecord> controls) {
    // Creation order is the windows' Z order, and the Z order is the Tab order: controls with a tab
    // position come first, in that order, then the others as described.
    std::vector<std::size_t> order(controls.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int ta = controls[a].tabOrder;
        const int tb = controls[b].tabOrder;
        if ((ta >= 0) != (tb >= 0)) {
            return ta >= 0;
        }
        return ta >= 0 && ta < tb;
    });

    TCreateContext context;
    context.parent = Handle();
    context.scale = scale_;
    context.formFont = font_.get();
    context.formFontDesc = &record_.font;
    context.formColor = record_.color;
    for (std::size_t index : order) {
        auto control = MakeControl(controls[index]);
        context.id = kFirstControlId + static_cast<int>(index);
        control->Create(context);
        controls_.push_back(std::move(control));
    }
}

void TForm::Show(int showCommand) noexcept {
    ::ShowWindow(Handle(), showCommand);
    ::UpdateWindow(Handle());
}

TControl* TForm::FindByName(std::string_view name) const noexcept {
    for (const auto& control : controls_) {
        if (name == control->Name()) {
            return control.get();
        }
    }
    return nullptr;
}

TControl* TForm::FindByHandle(HWND window) const noexcept {
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& control : controls_) {
        if (control->Handle() == window) {
            return control.get();
        }
    }
    return nullptr;
}

void TForm::FocusOnActivation() noexcept {
    // Back to the control that had the focus when the form was last deactivated; the first time,
    // the first control in the Tab order.
    if (lastFocus_ != nullptr && ::IsWindow(lastFocus_) && ::IsChild(Handle(), lastFocus_)) {
        ::SetFocus(lastFocus_);
        return;
    }
    for (const auto& control : controls_) {
        if (control->Record().tabOrder >= 0) {
            ::SetFocus(control->Handle());
            return;
        }
    }
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    TForm* form = nullptr;
    if (message == WM_NCCREATE) {
        // The first message that carries CreateWindowExA's last argument: bind the window to its
        // form before anything else can arrive for it. Messages before this one (WM_GETMINMAXINFO)
        // go to DefWindowProcA.
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        form = static_cast<TForm*>(create->lpCreateParams);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->window_.reset(window);
    } else {
        form = reinterpret_cast<TForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    if (form == nullptr) {
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    // No C++ exception may unwind into the system's frames that called us: whatever a handler
    // raises ends here and goes to the application's error box, and the program goes on.
    try {
        return form->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        Application.HandleException(std::current_exception());
        return 0;
    }
}

LRESULT TForm::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            TControl* control = FindByHandle(reinterpret_cast<HWND>(lParam));
            if (control != nullptr && control->Record().onClick != nullptr &&
                static_cast<int>(HIWORD(wParam)) == control->ClickCode()) {
                control->Record().onClick(*this);
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            if (TControl* control = FindByHandle(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = control->CtlColor(reinterpret_cast<HDC>(wParam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            TControl* control = FindByHandle(item->hwndItem);
            if (control != nullptr && control->DrawItem(*item)) {
                return TRUE;
            }
            break;
        }
        case WM_SETCURSOR: {
            TControl* control = FindByHandle(reinterpret_cast<HWND>(wParam));
            if (control != nullptr && LOWORD(lParam) == HTCLIENT && control->SetCursor()) {
                return TRUE;
            }
            break;
        }
        case WM_ERASEBKGND: {
            RECT client;
            ::GetClientRect(window, &client);
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            return 1;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                if (focus != nullptr && ::IsChild(window, focus)) {
                    lastFocus_ = focus;
                }
            } else if (HIWORD(wParam) == 0) {  // not while minimised
                FocusOnActivation();
            }
            return 0;
        case WM_SETFOCUS:
            // The form itself got the focus (restored from the taskbar): pass it on to a control.
            FocusOnActivation();
            return 0;
        case WM_DESTROY:
            if (isMainForm_) {
                ::PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY:
            // The window is gone after this message: unbind it, and let ~TForm not destroy it again.
            ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            window_.release();
            break;
        default:
            break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace vcl
