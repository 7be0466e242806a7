// The batch's progress on Windows: a small window with what the batch is doing, a progress
// bar and a Cancel button, and the same progress on its taskbar button. The window has a
// thread of its own, which does nothing but answer the window's messages, so it answers at
// all times: while the inputs are listed (a share or a OneDrive folder of thousands of
// files), while a large file is read, while a held mask is waited for. Its thread starts
// with the batch's first sign of work, never for a batch that has nothing to do, and the
// window exists, hidden, before the first file is converted, so that logging off, shutting
// down or an installer closing the program reaches it while a mask is written. It shows
// itself, in front but without taking the foreground or a key, once the batch has run for a
// second. At the end it becomes the batch's summary, with "Open folder" and "Close", and
// flashes its taskbar button instead of taking the foreground: a key typed into another
// program never answers it. It is sized for the screen it is on, also when it moves to
// another.
#include <windows.h>
// after windows.h, whose types they use
#include <commctrl.h>
#include <shellscalingapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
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
constexpr UINT kSummarise = WM_APP + 3;   // from the batch's thread: become the summary
constexpr UINT kHungMilliseconds = 5000;  // what Windows waits before it calls a window hung
constexpr UINT kEndedExitCode = 1;        // a batch ended from outside: not every file got a mask
constexpr int kBarRange = 1000;           // the bar's steps, whatever the count
constexpr int kBaseDpi = 96;              // the sizes below are pixels at this resolution
constexpr wchar_t kWindowClass[] = L"KestrivelProgress";
constexpr int kOpenFolderId = 101;  // the summary's buttons; neither is IDOK nor IDCANCEL, so
constexpr int kCloseId = 102;       // neither Enter nor Esc presses one

std::wstring wide(const std::string& text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

// `text` with CR LF line ends, as an edit control shows lines.
std::wstring with_crlf(const std::string& text) {
  std::wstring lines;
  for (const wchar_t c : wide(text)) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  return lines;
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
  bool all_well = true;  // every input so far got its mask
  bool finished = false;
  bool stopped = false;  // the batch ended before its last input
  std::string summary;
  bool offer_folder = false;
};

class ProgressWindow {
 public:
  // The batch's clock starts here; the window's thread only with the batch's first sign of
  // work.
  ProgressWindow() : started_(GetTickCount()) {}
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() {
    if (thread_ != nullptr) {
      if (window() != nullptr) PostMessageW(window_, kClose, 0, 0);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
    if (answered_ != nullptr) CloseHandle(answered_);
  }

  bool listing(std::size_t found) {
    start();
    AcquireSRWLockExclusive(&lock_);
    state_.listing = true;
    state_.found = found;
    ReleaseSRWLockExclusive(&lock_);
    return !cancelled_;
  }

  // Before the first file, the window exists: logging off while a mask is written
  // reaches it.
  bool next(std::size_t done, std::size_t total, const std::string& current, bool all_well) {
    start();
    window();
    AcquireSRWLockExclusive(&lock_);
    state_.listing = false;
    state_.done = done;
    state_.total = total;
    state_.current = current;
    state_.all_well = all_well;
    ReleaseSRWLockExclusive(&lock_);
    return !cancelled_;
  }

  // Draws the final count at once, before the summary; a window not shown by now is never
  // shown.
  void finish(std::size_t done, std::size_t total, bool stopped) {
    AcquireSRWLockExclusive(&lock_);
    state_.finished = true;
    state_.done = done;
    state_.total = total;
    state_.stopped = stopped;
    ReleaseSRWLockExclusive(&lock_);
    if (window() != nullptr) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(window_, kRedraw, 0, 0, SMTO_NORMAL, kHungMilliseconds, &result);
    }
  }

  // The window, when it is on screen, becomes the summary and waits for the user's answer.
  std::optional<bool> summarise(const std::string& text, bool offer_folder) {
    if (window() == nullptr) return std::nullopt;
    AcquireSRWLockExclusive(&lock_);
    state_.summary = text;
    state_.offer_folder = offer_folder;
    ReleaseSRWLockExclusive(&lock_);
    DWORD_PTR became = 0;
    if (SendMessageTimeoutW(window_, kSummarise, 0, 0, SMTO_NORMAL, kHungMilliseconds, &became) ==
            0 ||
        became == 0) {
      return std::nullopt;
    }
    // The answer, or the window's thread gone without one (no memory for the summary's
    // parts): then the summary is shown as a message after all.
    const HANDLE either[] = {answered_, thread_};
    if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) return std::nullopt;
    return open_folder_.load();
  }

 private:
  // Starts the window's thread, once; the batch goes on meanwhile.
  void start() {
    if (start_tried_) return;
    start_tried_ = true;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    answered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready_ != nullptr && answered_ != nullptr) {
      thread_ = CreateThread(nullptr, 0, run_thread, this, 0, nullptr);
    }
  }

  // The window once its thread has made it (null when it could not, or when there is no
  // thread); waits for that, the first time. From the batch's thread.
  HWND window() {
    if (thread_ == nullptr) return nullptr;
    if (!made_) made_ = WaitForSingleObject(ready_, INFINITE) == WAIT_OBJECT_0;
    return made_ ? window_ : nullptr;
  }

  // Nothing thrown leaves the window's thread, which would end the process and leave the
  // file being written: without memory for its window the batch goes on without one.
  static DWORD WINAPI run_thread(LPVOID self) {
    auto* const progress = static_cast<ProgressWindow*>(self);
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    try {
      progress->run();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the batch goes on, its window as it is
    }
    if (progress->taskbar_ != nullptr) progress->taskbar_->Release();
    progress->taskbar_ = nullptr;
    if (com) CoUninitialize();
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
    if (message == self->button_created_ && message != 0) {
      // The taskbar made the window's button, or made it again (Explorer restarted): it is
      // told the progress anew.
      self->taskbar_state_ = kNotTold;
      self->show_on_taskbar();
      return 0;
    }
    switch (message) {
      case WM_TIMER:
      case kRedraw:
        self->redraw();
        return 0;
      case kSummarise:
        return self->become_summary() ? 1 : 0;
      case WM_COMMAND:
        switch (LOWORD(w)) {
          case IDCANCEL:  // the Cancel button, or Esc once the user has clicked the window
            if (!self->summary_) self->cancel();
            return 0;
          case kOpenFolderId:
          case kCloseId:
            self->answer(LOWORD(w) == kOpenFolderId);
            return 0;
          default:
            break;
        }
        break;
      case WM_SYSCOMMAND:  // the user's close box, Alt+F4, the taskbar's Close
        if ((w & 0xFFF0) != SC_CLOSE) break;
        if (self->summary_) {
          self->answer(false);  // the summary closes
        } else {
          self->cancel();  // the batch stops after the file it is converting
        }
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

  // The user's answer to the summary, once.
  void answer(bool open_folder) {
    if (answered_once_) return;
    answered_once_ = true;
    open_folder_ = open_folder;
    for (const HWND button : {open_button_, close_button_}) {
      if (button != nullptr) EnableWindow(button, FALSE);
    }
    SetEvent(answered_);
  }

  // The program is being ended from outside and no one will answer a summary: the file
  // being written is removed, and the process ends here, at once.
  [[noreturn]] static void end_now() {
    end_new_files();
    TerminateProcess(GetCurrentProcess(), kEndedExitCode);
    ExitProcess(kEndedExitCode);  // not reached: TerminateProcess of itself does not return
  }

  HWND child(const wchar_t* type_name, const std::wstring& text, DWORD style, int id,
             DWORD extended_style = 0) const {
    return CreateWindowExW(
        extended_style, type_name, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(  // NOLINT(performance-no-int-to-ptr): a child's id is its menu
            static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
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
    button_created_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    window_ = CreateWindowExW(0, kWindowClass, wide(kCaption).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return;
    label_ = child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS, 0);
    bar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, 0);
    SendMessageW(bar_, PBM_SETRANGE32, 0, kBarRange);
    button_ = child(L"BUTTON", wide(text_of(Text::kCancel)), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    lay_out(dpi_of(window_));
  }

  // Sizes and places the window's parts at `dpi`, with the message font of that size: the
  // progress, or once it is the summary, the summary's text under it and its buttons.
  void lay_out(int dpi) {
    const auto px = [dpi](int pixels) { return MulDiv(pixels, dpi, kBaseDpi); };
    const SIZE size = outer_size(kWidth, summary_ ? kSummaryHeight : kHeight, kStyle, dpi);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(label_, px(12), px(12), px(396), px(18), TRUE);
    MoveWindow(bar_, px(12), px(38), px(396), px(20), TRUE);
    MoveWindow(button_, px(318), px(76), px(90), px(28), TRUE);
    if (summary_text_ != nullptr) MoveWindow(summary_text_, px(12), px(70), px(396), px(196), TRUE);
    if (open_button_ != nullptr) MoveWindow(open_button_, px(218), px(278), px(90), px(28), TRUE);
    if (close_button_ != nullptr) MoveWindow(close_button_, px(318), px(278), px(90), px(28), TRUE);
    const HFONT font = message_font(dpi);
    for (const HWND part : {label_, bar_, button_, summary_text_, open_button_, close_button_}) {
      if (part != nullptr) SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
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
    centre_in(work);
  }

  // The window, at its size, in the middle of `work`, or as near as it fits.
  void centre_in(const RECT& work) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // On the timer: shows the window once the batch has run for a second, and then what it
  // is doing. It comes up in front of the other windows but is not activated, so that it
  // takes no key: a key meant for Explorer must not press Cancel. Once the batch is through,
  // the final count is drawn once, the bar at it and Cancel disabled.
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
      // The taskbar button's progress, where there is a taskbar that shows it (Windows 7
      // and later); without one, the window alone.
      void* taskbar = nullptr;
      if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskbarList3, &taskbar))) {
        taskbar_ = static_cast<ITaskbarList3*>(taskbar);
        if (FAILED(taskbar_->HrInit())) {
          taskbar_->Release();
          taskbar_ = nullptr;
        }
      }
    }
    set_marquee(state.listing && !state.finished);
    std::string text;
    if (state.finished) {
      const Text said = !state.stopped ? Text::kDone
                        : cancelled_   ? Text::kCancelledAfter
                                       : Text::kStoppedAfter;
      text = fill(text_of(said), {std::to_string(state.done), std::to_string(state.total)});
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
      SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position(state)), 0);
    }
    show_on_taskbar(state);
    if (state.finished) {
      EnableWindow(button_, FALSE);
      KillTimer(window_, kRedrawTimer);
      final_drawn_ = true;
    }
  }

  static int position(const State& state) {
    return state.total == 0 ? kBarRange : static_cast<int>(state.done * kBarRange / state.total);
  }

  // The taskbar button: moving while the inputs are listed, then the count, red once an
  // input got no mask; at the end the count reached, and the button cleared.
  void show_on_taskbar(const State& state) {
    if (taskbar_ == nullptr) return;
    const TBPFLAG wanted = state.finished   ? TBPF_NOPROGRESS
                           : state.listing  ? TBPF_INDETERMINATE
                           : state.all_well ? TBPF_NORMAL
                                            : TBPF_ERROR;
    const int counted_in = state.finished ? taskbar_state_ : static_cast<int>(wanted);
    const bool counting = counted_in == TBPF_NORMAL || counted_in == TBPF_ERROR;
    if (state.finished && counting && position(state) != taskbar_value_) {
      taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(position(state)), kBarRange);
      taskbar_value_ = position(state);
    }
    if (static_cast<int>(wanted) != taskbar_state_) {
      taskbar_->SetProgressState(window_, wanted);
      taskbar_state_ = static_cast<int>(wanted);
      taskbar_value_ = -1;
    }
    if (!state.finished && counting && position(state) != taskbar_value_) {
      taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(position(state)), kBarRange);
      taskbar_value_ = position(state);
    }
  }
  void show_on_taskbar() {
    AcquireSRWLockShared(&lock_);
    const State state = state_;
    ReleaseSRWLockShared(&lock_);
    if (shown_) show_on_taskbar(state);
  }

  // The window, on screen, becomes the summary: its text under the final count, scrolled
  // when long, with "Open folder" when masks were written and "Close", neither the default
  // nor holding the focus; the window is not activated, and its taskbar button flashes
  // until the user comes to it. False when the window was never shown: the summary is
  // then a message.
  bool become_summary() {
    redraw();
    if (!shown_ || summary_) return false;
    AcquireSRWLockShared(&lock_);
    const std::string text = state_.summary;
    const bool offer_folder = state_.offer_folder;
    ReleaseSRWLockShared(&lock_);
    summary_text_ =
        child(L"EDIT", with_crlf(text), ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 0,
              WS_EX_CLIENTEDGE);
    if (summary_text_ == nullptr) return false;
    if (offer_folder) {
      open_button_ = child(L"BUTTON", wide(text_of(Text::kOpenFolderButton)),
                           BS_PUSHBUTTON | WS_TABSTOP, kOpenFolderId);
    }
    close_button_ =
        child(L"BUTTON", wide(text_of(Text::kClose)), BS_PUSHBUTTON | WS_TABSTOP, kCloseId);
    if (close_button_ == nullptr) return false;
    summary_ = true;
    ShowWindow(button_, SW_HIDE);
    lay_out(dpi_of(window_));
    // Grown downwards: back in the middle of its monitor's work area.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) != 0) {
      centre_in(monitor.rcWork);
    }
    FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
    return true;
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
  static constexpr int kSummaryHeight = 318;
  static constexpr int kNotTold = -1;  // the taskbar has been told no state yet

  const DWORD started_;
  bool start_tried_ = false;
  HANDLE ready_ = nullptr;     // set once the window's thread has made the window, or failed to
  HANDLE answered_ = nullptr;  // set once the user has answered the summary
  HANDLE thread_ = nullptr;    // null when there is no window
  bool made_ = false;          // the batch's thread has seen ready_ set
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> open_folder_{false};  // the summary's answer
  SRWLOCK lock_ = SRWLOCK_INIT;
  State state_;
  // The window's thread's own; window_ is read elsewhere only once ready_ is set.
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HWND button_ = nullptr;
  HWND summary_text_ = nullptr;
  HWND open_button_ = nullptr;
  HWND close_button_ = nullptr;
  HFONT font_ = nullptr;
  UINT button_created_ = 0;
  ITaskbarList3* taskbar_ = nullptr;
  int taskbar_state_ = kNotTold;
  int taskbar_value_ = -1;
  bool shown_ = false;
  bool marquee_ = false;
  bool final_drawn_ = false;
  bool summary_ = false;
  bool answered_once_ = false;
  std::string label_text_;
};

}  // namespace

Progress system_progress() {
  const std::shared_ptr<ProgressWindow> window = std::make_shared<ProgressWindow>();
  return Progress{[window](std::size_t found) { return window->listing(found); },
                  [window](std::size_t done, std::size_t total, const std::string& current,
                           bool all_well) { return window->next(done, total, current, all_well); },
                  [window](std::size_t done, std::size_t total, bool stopped) {
                    window->finish(done, total, stopped);
                  },
                  [window](const std::string& text, bool offer_folder) {
                    return window->summarise(text, offer_folder);
                  }};
}

}  // namespace kestrivel
