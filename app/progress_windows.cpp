// The batch's progress on Windows: a small window with what the batch is doing, a progress
// bar and a Cancel button. The window has a thread of its own, which does nothing but
// answer the window's messages, so it answers at all times: while the inputs are listed
// (a share or a OneDrive folder of thousands of files), while a large file is read, while
// a held mask is waited for. Its thread starts with the batch, and the window exists,
// hidden, before the first file is converted, so that logging off, shutting down or an
// installer closing the program reaches it while a mask is written; it shows itself, without
// taking the foreground, once the batch has run for a second. It is sized for the screen it
// is on, also when it moves to another.
#include <windows.h>
// after windows.h, whose types they use
#include <commctrl.h>
#include <shellscalingapi.h>

#include <atomic>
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
constexpr UINT kRedrawMilliseconds = 50;        // the label and bar need no more
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kClose = WM_APP + 1;       // from the batch's thread: the window's work is done
constexpr UINT kRedraw = WM_APP + 2;      // from the batch's thread: draw the final count now
constexpr UINT kHungMilliseconds = 5000;  // what Windows waits before it calls a window hung
constexpr UINT kEndedExitCode = 1;        // a batch ended from outside: not every file got a mask
constexpr int kBarRange = 1000;           // the bar's steps, whatever the count
constexpr int kBaseDpi = 96;              // the sizes below are pixels at this resolution
constexpr wchar_t kWindowClass[] = L"KestrivelProgress";

std::wstring wide(const std::string& text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

// A function of a newer Windows than the oldest this program runs on, or null there.
template <typename Function>
Function newer(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The resolution `window` is shown at: its own where the system says (Windows 10 1607 and
// later), its monitor's on 8.1, else the system's.
int dpi_of(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto for_window = newer<ForWindow>(L"user32.dll", "GetDpiForWindow");
  if (for_window != nullptr) return static_cast<int>(for_window(window));
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto for_monitor = newer<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (for_monitor != nullptr && for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                            MDT_EFFECTIVE_DPI, &x, &y) == S_OK) {
    return static_cast<int>(y);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The font message boxes use, at `dpi`.
HFONT message_font(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto for_dpi = newer<ForDpi>(L"user32.dll", "SystemParametersInfoForDpi");
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) {
    return nullptr;
  }
  // Given at the system's resolution: scaled to the window's.
  const HDC screen = GetDC(nullptr);
  const int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system_dpi);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The outer size of a window whose client area is `width` by `height` at `dpi`.
SIZE outer_size(int width, int height, DWORD style, int dpi) {
  RECT area{0, 0, MulDiv(width, dpi, kBaseDpi), MulDiv(height, dpi, kBaseDpi)};
  using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto for_dpi = newer<ForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (for_dpi != nullptr) {
    for_dpi(&area, style, FALSE, 0, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&area, style, FALSE, 0);
  }
  return SIZE{area.right - area.left, area.bottom - area.top};
}

// What the batch's thread tells the window's thread, under the lock.
struct State {
  bool listing = true;
  std::size_t found = 0;
  std::size_t done = 0;
  std::size_t total = 0;
  std::string current;
  bool finished = false;
};

class ProgressWindow {
 public:
  // Starts the window's thread, which makes the window; the batch goes on meanwhile.
  ProgressWindow() : started_(GetTickCount()), ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (ready_ != nullptr) thread_ = CreateThread(nullptr, 0, run_thread, this, 0, nullptr);
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() {
    if (thread_ != nullptr) {
      if (window() != nullptr) PostMessageW(window_, kClose, 0, 0);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
  }

  bool listing(std::size_t found) {
    AcquireSRWLockExclusive(&lock_);
    state_.listing = true;
    state_.found = found;
    ReleaseSRWLockExclusive(&lock_);
    return !cancelled_;
  }

  // Before the first file, the window exists: logging off while a mask is written
  // reaches it.
  bool next(std::size_t done, std::size_t total, const std::string& current) {
    window();
    AcquireSRWLockExclusive(&lock_);
    state_.listing = false;
    state_.done = done;
    state_.total = total;
    state_.current = current;
    ReleaseSRWLockExclusive(&lock_);
    return !cancelled_;
  }

  // Draws the final count at once, so that the summary comes up over it, not over the
  // count before the last file; the window then stays as it is until the summary is
  // answered, and Windows does not hand the foreground to another program meanwhile.
  void finish(std::size_t done, std::size_t total) {
    AcquireSRWLockExclusive(&lock_);
    state_.finished = true;
    state_.done = done;
    state_.total = total;
    ReleaseSRWLockExclusive(&lock_);
    if (window() != nullptr) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(window_, kRedraw, 0, 0, SMTO_NORMAL, kHungMilliseconds, &result);
    }
  }

 private:
  // The window once its thread has made it (null when it could not); waits for that,
  // the first time. From the batch's thread.
  HWND window() {
    if (thread_ == nullptr) return nullptr;
    if (!made_) made_ = WaitForSingleObject(ready_, INFINITE) == WAIT_OBJECT_0;
    return made_ ? window_ : nullptr;
  }

  // Nothing thrown leaves the window's thread, which would end the process and leave the
  // file being written: without memory for its window the batch goes on without one.
  static DWORD WINAPI run_thread(LPVOID self) {
    auto* const progress = static_cast<ProgressWindow*>(self);
    try {
      progress->run();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the batch goes on, its window as it is
    }
    SetEvent(progress->ready_);
    return 0;
  }

  // The window's thread: the window, and its messages until the batch is done with it.
  void run() {
    create();
    SetEvent(ready_);
    if (window_ == nullptr) return;
    SetTimer(window_, kRedrawTimer, kRedrawMilliseconds, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (window_ == nullptr || IsDialogMessageW(window_, &message) == 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (font_ != nullptr) DeleteObject(font_);
  }

  // A message that finds no memory leaves the window as it was (a redraw skipped), and
  // the batch goes on.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
    try {
      return handle(window, message, w, l);
    } catch (...) {
      return 0;
    }
  }

  static LRESULT handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      const auto* creation =
          reinterpret_cast<CREATESTRUCTW*>(l);  // NOLINT(performance-no-int-to-ptr): as sent
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* const self = reinterpret_cast<ProgressWindow*>(  // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(window, GWLP_USERDATA));         // set from WM_NCCREATE's own pointer
    if (self == nullptr) return DefWindowProcW(window, message, w, l);
    switch (message) {
      case WM_TIMER:
      case kRedraw:
        self->redraw();
        return 0;
      case WM_COMMAND:
        if (LOWORD(w) != IDCANCEL) break;
        self->cancel();
        return 0;
      case WM_SYSCOMMAND:  // the user's close box, Alt+F4, the taskbar's Close
        if ((w & 0xFFF0) != SC_CLOSE) break;
        self->cancel();  // the batch stops after the file it is converting
        return 0;
      case WM_CLOSE:  // from another program: an installer's Restart Manager, taskkill
        end_now();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;  // the program may be ended: what the batch has written is whole
      case WM_ENDSESSION:
        if (w != 0) end_now();  // logoff, shutdown, or an installer closing the program
        return 0;
      case WM_DPICHANGED: {
        const auto* suggested =
            reinterpret_cast<const RECT*>(l);  // NOLINT(performance-no-int-to-ptr): as sent
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        self->lay_out(HIWORD(w));
        return 0;
      }
      case kClose:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        self->window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
  }

  void cancel() {
    cancelled_ = true;
    EnableWindow(button_, FALSE);
  }

  // The program is being ended from outside and no one will answer a summary: the file
  // being written is removed, and the process ends here, at once.
  [[noreturn]] static void end_now() {
    end_new_files();
    TerminateProcess(GetCurrentProcess(), kEndedExitCode);
    ExitProcess(kEndedExitCode);  // not reached: TerminateProcess of itself does not return
  }

  void create() {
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
    window_ = CreateWindowExW(0, kWindowClass, wide(kCaption).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return;
    const auto child = [&](const wchar_t* type_name, const std::wstring& text, DWORD child_style,
                           int id) {
      return CreateWindowExW(
          0, type_name, text.c_str(), WS_CHILD | WS_VISIBLE | child_style, 0, 0, 0, 0, window_,
          reinterpret_cast<HMENU>(  // NOLINT(performance-no-int-to-ptr): a child's id is its menu
              static_cast<INT_PTR>(id)),
          instance, nullptr);
    };
    label_ = child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS, 0);
    bar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, 0);
    SendMessageW(bar_, PBM_SETRANGE32, 0, kBarRange);
    button_ = child(L"BUTTON", wide(text_of(Text::kCancel)), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    lay_out(dpi_of(window_));
  }

  // Sizes and places the window's parts at `dpi`, with the message font of that size.
  void lay_out(int dpi) {
    const auto px = [dpi](int pixels) { return MulDiv(pixels, dpi, kBaseDpi); };
    const SIZE size = outer_size(kWidth, kHeight, kStyle, dpi);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(label_, px(12), px(12), px(396), px(18), TRUE);
    MoveWindow(bar_, px(12), px(38), px(396), px(20), TRUE);
    MoveWindow(button_, px(318), px(76), px(90), px(28), TRUE);
    const HFONT font = message_font(dpi);
    for (const HWND part : {label_, bar_, button_}) {
      SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }

  // In the middle of the work area of the monitor the user works on: the one with the
  // mouse, which dropped the files. The window goes onto that monitor first and takes its
  // resolution and size there, and only then is centred: sized after centring, it would
  // stand off the middle on a monitor of another scale.
  void place() {
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor) == 0) return;
    const RECT& work = monitor.rcWork;
    SetWindowPos(window_, nullptr, work.left, work.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    lay_out(dpi_of(window_));
    RECT outer{};
    GetWindowRect(window_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // On the timer: shows the window once the batch has run for a second, and then what it
  // is doing. It comes up behind the window the user works in and takes no key: a key
  // meant for Explorer must not press Cancel. Once the batch is through, the final count
  // is drawn once, the bar at it and Cancel disabled.
  void redraw() {
    AcquireSRWLockShared(&lock_);
    const State state = state_;
    ReleaseSRWLockShared(&lock_);
    if (final_drawn_) return;
    if (!shown_) {
      if (state.finished || GetTickCount() - started_ < kShowAfterMilliseconds) return;
      place();
      ShowWindow(window_, SW_SHOWNOACTIVATE);
      shown_ = true;
    }
    set_marquee(state.listing && !state.finished);
    std::string text;
    if (state.finished) {
      text = fill(text_of(cancelled_ ? Text::kCancelledAfter : Text::kDone),
                  {std::to_string(state.done), std::to_string(state.total)});
    } else if (state.listing) {
      text = fill(text_of(Text::kListing), {std::to_string(state.found)});
    } else {
      text =
          fill(text_of(Text::kProgress), {std::to_string(state.done), std::to_string(state.total),
                                          short_name(base_name(state.current))});
    }
    if (text != label_text_) {
      SetWindowTextW(label_, wide(text).c_str());
      label_text_ = text;
    }
    if (!state.listing || state.finished) {
      const std::size_t position =
          state.total == 0 ? kBarRange : state.done * kBarRange / state.total;
      SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
    if (state.finished) {
      EnableWindow(button_, FALSE);
      KillTimer(window_, kRedrawTimer);
      final_drawn_ = true;
    }
  }

  // The bar moves by itself while the inputs are listed, whose number is not known yet.
  void set_marquee(bool on) {
    if (on == marquee_) return;
    const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
    SetWindowLongPtrW(bar_, GWL_STYLE, on ? (style | PBS_MARQUEE) : (style & ~PBS_MARQUEE));
    SendMessageW(bar_, PBM_SETMARQUEE, on ? TRUE : FALSE, 30);
    marquee_ = on;
  }

  static constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  static constexpr int kWidth = 420;  // the client area at 96 dots per inch
  static constexpr int kHeight = 118;

  const DWORD started_;
  const HANDLE ready_;       // set once the window's thread has made the window, or failed to
  HANDLE thread_ = nullptr;  // null when there is no window
  bool made_ = false;        // the batch's thread has seen ready_ set
  std::atomic<bool> cancelled_{false};
  SRWLOCK lock_ = SRWLOCK_INIT;
  State state_;
  // The window's thread's own; window_ is read elsewhere only once ready_ is set.
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HWND button_ = nullptr;
  HFONT font_ = nullptr;
  bool shown_ = false;
  bool marquee_ = false;
  bool final_drawn_ = false;
  std::string label_text_;
};

}  // namespace

Progress system_progress() {
  const std::shared_ptr<ProgressWindow> window = std::make_shared<ProgressWindow>();
  return Progress{[window](std::size_t found) { return window->listing(found); },
                  [window](std::size_t done, std::size_t total, const std::string& current) {
                    return window->next(done, total, current);
                  },
                  [window](std::size_t done, std::size_t total) { window->finish(done, total); }};
}

}  // namespace kestrivel
