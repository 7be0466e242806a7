// The batch's progress on Windows: once a batch has run for a second, a small window with
// the file being converted, a progress bar and a Cancel button. The batch runs on this
// thread; the window's messages are handled between files.
#include <windows.h>
// after windows.h, whose types it uses
#include <commctrl.h>

#include <memory>
#include <string>

#include "app/display_name.h"
#include "app/messages.h"
#include "app/progress.h"
#include "files/files.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

constexpr DWORD kShowAfterMilliseconds = 1000;  // a short batch shows no window at all
constexpr DWORD kRedrawMilliseconds = 50;       // the label and bar need no more
constexpr int kBarRange = 1000;                 // the bar's steps, whatever the count
constexpr wchar_t kWindowClass[] = L"KestrivelProgress";

std::wstring wide(const std::string& text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

class ProgressWindow;
ProgressWindow* shown = nullptr;  // the one window a batch shows, for its window procedure

class ProgressWindow {
 public:
  ProgressWindow() : started_(GetTickCount()) {}
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() { finish(); }

  bool next(std::size_t done, std::size_t total, const std::string& current) {
    pump();
    const DWORD now = GetTickCount();
    if (window_ == nullptr && !cancelled_ && now - started_ >= kShowAfterMilliseconds) open();
    if (window_ != nullptr && !cancelled_ && now - drawn_ >= kRedrawMilliseconds) {
      const std::string name = display_name(base_name(current));
      SetWindowTextW(label_, wide(fill(text_of(Text::kProgress),
                                       {std::to_string(done), std::to_string(total), name}))
                                 .c_str());
      SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(done * kBarRange / total), 0);
      drawn_ = now;
      pump();
    }
    return !cancelled_;
  }

  void finish() {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
    if (shown == this) shown = nullptr;
    pump();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    ProgressWindow* const self = shown;
    const bool cancel = (message == WM_COMMAND && LOWORD(w) == IDCANCEL) || message == WM_CLOSE;
    if (self != nullptr && cancel) {
      self->cancelled_ = true;  // the batch stops after the file it is converting
      EnableWindow(self->button_, FALSE);
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }

  // Handles whatever the window was sent: clicks, keys, repaints.
  void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      if (window_ == nullptr || IsDialogMessageW(window_, &message) == 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }

  void open() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = kWindowClass;
    RegisterClassExW(&type);

    // Sizes in pixels at 96 dots per inch, scaled to the screen's.
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const auto px = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    RECT area{0, 0, px(420), px(118)};
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRectEx(&area, style, FALSE, 0);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    window_ = CreateWindowExW(0, kWindowClass, wide(kCaption).c_str(), style,
                              (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                              nullptr, instance, nullptr);
    if (window_ == nullptr) return;
    shown = this;
    const auto child = [&](const wchar_t* type_name, const std::wstring& text, DWORD child_style,
                           int x, int y, int w, int h, int id) {
      const HWND made = CreateWindowExW(
          0, type_name, text.c_str(), WS_CHILD | WS_VISIBLE | child_style, px(x), px(y), px(w),
          px(h), window_,
          reinterpret_cast<HMENU>(  // NOLINT(performance-no-int-to-ptr): a child's id is its menu
              static_cast<INT_PTR>(id)),
          instance, nullptr);
      SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                   TRUE);
      return made;
    };
    label_ = child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS, 12, 12, 396,
                   18, 0);
    bar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, 12, 38, 396, 20, 0);
    SendMessageW(bar_, PBM_SETRANGE32, 0, kBarRange);
    button_ = child(L"BUTTON", wide(text_of(Text::kCancel)), BS_DEFPUSHBUTTON | WS_TABSTOP, 318, 76,
                    90, 28, IDCANCEL);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetFocus(button_);
  }

  DWORD started_;
  DWORD drawn_ = 0;
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HWND button_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace

Progress system_progress() {
  const std::shared_ptr<ProgressWindow> window = std::make_shared<ProgressWindow>();
  return Progress{[window](std::size_t done, std::size_t total, const std::string& current) {
                    return window->next(done, total, current);
                  },
                  [window] { window->finish(); }};
}

}  // namespace kestrivel
