// The batch's progress on Windows: a small window with what the batch is doing, a bar and a
// Stop button, and the same progress on its taskbar button. The window has a thread of its
// own, which only answers its messages, so it answers at all times. The thread starts with
// the batch's first sign of work, and the window exists, hidden, before the first file is
// converted, so that logging off reaches it while a mask is written. It shows itself once
// the batch has run for a second, in front but never activated by itself, so a key typed
// into another program never reaches it. At the end it becomes the batch's summary, with
// "Open folder", "Show report" and "Close", and flashes its taskbar button. It keeps within
// the work area of its monitor, at every scale and text size, and the keyboard focus on a
// part that takes keys. What it says and does in each phase is ProgressState's, shared by
// the two threads under one lock, the end of the session too.
#include <windows.h>
// after windows.h, whose types they use
#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/display_name.h"
#include "app/messages.h"
#include "app/progress.h"
#include "app/progress_state.h"
#include "files/files.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

constexpr UINT kRedrawMilliseconds = 50;  // the label and bar need no more
constexpr UINT kDestroy = WM_APP + 1;     // from the batch's thread: the work is done
constexpr UINT kRedraw = WM_APP + 2;      // from the batch's thread: draw the ending
constexpr UINT kSummarise = WM_APP + 3;   // from the batch's thread: become the summary
constexpr int kOpenFolderId = 101;        // Stop and Close are IDCANCEL, which Esc presses
constexpr int kReportId = 102;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kWindowClass[] = L"KestrivelProgress";

// A function of a newer Windows than the oldest this program runs on, or null there.
template <typename Function>
Function newer(const char* name) {
  return reinterpret_cast<Function>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The resolution `window` is shown at: its own where the system says (Windows 10 1607 and
// later), else the system's.
int dpi_of(HWND window) {
  static const auto for_window = newer<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (for_window != nullptr && window != nullptr) return static_cast<int>(for_window(window));
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The font message boxes use, at `dpi`, with the text size the user chose.
HFONT message_font(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) {
    return nullptr;
  }
  // Given at the system's resolution.
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, dpi_of(nullptr));
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

class ProgressWindow;
ProgressWindow* the_window = nullptr;  // told of held masks by the file seam's hook

class ProgressWindow {
 public:
  // The batch's clock starts here; the window's thread only with the first sign of work.
  ProgressWindow() : started_(GetTickCount()) {
    the_window = this;
    set_held_wait_hook(waiting);
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() {
    set_held_wait_hook(nullptr);
    the_window = nullptr;
    if (window() != nullptr) PostMessageW(window_, kDestroy, 0, 0);
    if (thread_ != nullptr) WaitForSingleObject(thread_, INFINITE);
    for (const HANDLE owned : {thread_, ready_, answered_}) {
      if (owned != nullptr) CloseHandle(owned);
    }
  }

  bool listing(std::size_t found) {
    start();
    return update([&](ProgressState& state) { return state.listing(found); });
  }

  // Before the first file, the window exists: logging off while a mask is written reaches it.
  bool next(std::size_t done, std::size_t total, const std::string& current) {
    start();
    window();
    return update([&](ProgressState& state) { return state.next(done, total, current); });
  }

  void titled(const std::string& what) {
    update([&](ProgressState& state) { state.titled(what); });
  }

  void finish(std::size_t done, std::size_t total, const std::string& ending, bool failed,
              int exit_code) {
    update([&](ProgressState& state) { state.finish(done, total, ending, failed, exit_code); });
    if (window() != nullptr) PostMessageW(window_, kRedraw, 0, 0);
  }

  // The window, when it is on screen, becomes the summary (posted after the ending's
  // redraw, so the two come in that order) and waits for the user's answer. Empty where it
  // is not on screen, could not become the summary, or its thread is gone.
  std::optional<bool> summarise(const std::string& text, bool offer, const std::string& report) {
    const bool on_screen =
        update([&](ProgressState& state) { return state.summarise(text, offer, report); });
    if (window() == nullptr || !on_screen) return std::nullopt;
    PostMessageW(window_, kSummarise, 0, 0);
    const HANDLE either[] = {answered_, thread_};
    if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) return std::nullopt;
    return update([](const ProgressState& state) { return state.answer(); });
  }

 private:
  // Calls `change` on the shared state, under the lock; what it returns.
  template <typename Change>
  auto update(const Change& change) -> decltype(change(std::declval<ProgressState&>())) {
    AcquireSRWLockExclusive(&lock_);
    struct Release {
      SRWLOCK* lock;
      ~Release() { ReleaseSRWLockExclusive(lock); }
    } release{&lock_};
    return change(state_);
  }

  // The file seam's hook: a wait for a held mask begins (its name) or ends (null).
  static void waiting(const std::string* name) {
    if (the_window != nullptr) the_window->update([&](ProgressState& s) { s.waiting(name); });
  }

  // Starts the window's thread, once; the batch goes on meanwhile.
  void start() {
    if (std::exchange(start_tried_, true)) return;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    answered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready_ != nullptr && answered_ != nullptr) {
      thread_ = CreateThread(nullptr, 0, run_thread, this, 0, nullptr);
    }
  }

  // The window once its thread has made it (null when it could not, or there is no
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
    if (com) CoUninitialize();
    SetEvent(progress->ready_);
    return 0;
  }

  // The window's thread: the window, and its messages until the batch is done with it.
  void run() {
    create();
    SetEvent(ready_);
    if (window_ == nullptr) return;
    SetTimer(window_, 1, kRedrawMilliseconds, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if ((message.message == WM_KEYDOWN && keyed(message)) ||
          IsDialogMessageW(window_, &message)) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (font_ != nullptr) DeleteObject(font_);
  }

  // The keys the window takes before its parts: in the summary's text, which as a
  // multi-line edit would keep them, and on the window itself (after Stop), Tab moves on and
  // Esc closes; in the text Ctrl+A selects it all; Enter presses the button that has the
  // focus. True when taken.
  bool keyed(const MSG& message) {
    const HWND focused = GetFocus();
    const bool in_text = message.hwnd == window_ || (message.hwnd == text_ && text_ != nullptr);
    if (in_text && message.wParam == VK_TAB) {
      SetFocus(GetNextDlgTabItem(window_, message.hwnd == window_ ? nullptr : text_,
                                 GetKeyState(VK_SHIFT) < 0));
    } else if (in_text && message.wParam == VK_ESCAPE) {
      close_asked();
    } else if (in_text && message.wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
      SendMessageW(text_, EM_SETSEL, 0, -1);
    } else if (message.wParam == VK_RETURN && focused != nullptr && focused != text_ &&
               GetParent(focused) == window_) {
      SendMessageW(focused, BM_CLICK, 0, 0);
    } else {
      return false;
    }
    return true;
  }

  // A message that finds no memory leaves the window as it was, and the batch goes on.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
    try {
      if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<CREATESTRUCTW*>(l);  // NOLINT: as sent
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
      }
      auto* const self = reinterpret_cast<ProgressWindow*>(  // NOLINT: set from WM_NCCREATE
          GetWindowLongPtrW(window, GWLP_USERDATA));
      return self == nullptr ? DefWindowProcW(window, message, w, l)
                             : self->handle(window, message, w, l);
    } catch (...) {
      return 0;
    }
  }

  // `window` is window_ once CreateWindowExW has returned; the first messages come before.
  LRESULT handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == button_created_ && message != 0) {
      // The taskbar made the window's button, or made it again (Explorer restarted): only
      // now may it be told the progress, and it is told it anew.
      button_ready_ = true;
      taskbar_state_ = taskbar_value_ = -1;
      redraw();
      return 0;
    }
    switch (message) {
      case WM_TIMER:
      case kRedraw:
        redraw();
        return 0;
      case kSummarise:
        become_summary();
        return 0;
      case WM_COMMAND:
        if (LOWORD(w) == IDCANCEL) close_asked();  // Stop, Close, Esc
        if (LOWORD(w) == kOpenFolderId) answered(true);
        if (LOWORD(w) == kReportId) {  // in the program that opens text files; the summary stays
          const std::wstring report =
              wide(update([](const ProgressState& s) { return s.report(); }));
          ShellExecuteW(window_, L"open", report.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
        return 0;
      case WM_CLOSE:  // the close box, Alt+F4, Esc in the summary's text, taskkill
        close_asked();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;  // the program may be ended: what the batch has written is whole
      case WM_ENDSESSION: {
        // The session ends and no one will answer a summary: the file being written is
        // removed, and the process ends here, at once, with the batch's exit code so far.
        if (w == 0) return 0;
        end_new_files();
        const int code = update([](ProgressState& state) { return state.end_session(); });
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
        return 0;
      }
      case WM_ACTIVATE:
        // As a dialog does: the part that had the keyboard focus gets it back.
        if (LOWORD(w) == WA_INACTIVE) {
          if (IsChild(window_, GetFocus()) != 0) focus_ = GetFocus();
        } else {
          SetFocus(IsWindowEnabled(focus_) != 0 && IsWindowVisible(focus_) != 0 ? focus_ : window_);
        }
        return 0;
      case WM_SIZE:  // restored: laid out as it was not while minimised, and centred
        if (w != SIZE_MINIMIZED && std::exchange(lay_out_when_restored_, false)) {
          lay_out(dpi_of(window), nullptr);
          centre(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
        }
        return 0;
      case WM_SETTINGCHANGE:  // the text size, among others
        if (w == SPI_SETNONCLIENTMETRICS) lay_out(dpi_of(window), nullptr);
        return 0;
      case WM_DPICHANGED:
        lay_out(HIWORD(w), reinterpret_cast<const RECT*>(l));  // NOLINT: as sent
        return 0;
      case kDestroy:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, w, l);
    }
  }

  // Every way to close the window: a stop while the batch runs, Close once it is done.
  void close_asked() {
    if (update([](ProgressState& state) { return state.close_asked(); })) answered_now();
    redraw();
  }
  void answered(bool open_folder) {
    if (update([&](ProgressState& state) { return state.answered(open_folder); })) answered_now();
  }
  // Puts the keyboard focus on `part` where the window is active; else there when it is
  // activated. (SetFocus would activate it: no key typed elsewhere may come here.)
  void focus(HWND part) {
    focus_ = part;
    if (GetActiveWindow() == window_) SetFocus(part);
  }
  void answered_now() {
    focus(window_);  // never left on a part that is disabled
    for (const HWND part : {open_, report_, close_}) EnableWindow(part, FALSE);
    SetEvent(answered_);
  }

  HWND child(const wchar_t* type, const std::wstring& text, DWORD style, int id = 0,
             DWORD extended = 0) const {
    return CreateWindowExW(extended, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),  // NOLINT: its id
                           GetModuleHandleW(nullptr), nullptr);
  }
  HWND button(Text text, int id) const {
    return child(L"BUTTON", wide(text_of(text)), BS_PUSHBUTTON | WS_TABSTOP, id);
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
    window_ = CreateWindowExW(0, type.lpszClassName, wide(kCaption).c_str(), kStyle, 0, 0, 100, 100,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) return;
    // A program started elevated hears from Explorer's taskbar only what it lets through.
    using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    static const auto filter = newer<Filter>("ChangeWindowMessageFilterEx");
    if (filter != nullptr) filter(window_, button_created_, 1 /* MSGFLT_ALLOW */, nullptr);
    label_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
    bar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH);
    SendMessageW(bar_, PBM_SETRANGE32, 0, ProgressState::kBarRange);
    stop_ = button(Text::kStop, IDCANCEL);
    lay_out(dpi_of(window_), nullptr);
  }

  // Sizes and places the window's parts at `dpi`, from the message font's measured text,
  // so that a larger text size clips nothing: the label (wrapped at the summary), the bar,
  // the summary's text once there, and the buttons at the bottom right, each as wide as its
  // text needs; all within the work area of the window's monitor, or within `suggested`,
  // which the window then takes (a move to a screen of another resolution).
  void lay_out(int dpi, const RECT* suggested) {
    const HFONT font = message_font(dpi);
    const HDC dc = GetDC(window_);
    const HGDIOBJ before = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int line = metrics.tmHeight;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const RECT& area = suggested != nullptr ? *suggested : info.rcWork;
    const int widest = area.right - area.left - (frame.right - frame.left) - 2 * line;
    const int highest = area.bottom - area.top - (frame.bottom - frame.top);
    // Takes no memory, so that the window shows also where none is left.
    wchar_t text[512] = {};
    const auto width_of = [&](HWND part) {
      const int length = GetWindowTextW(part, text, 512);
      int shown = 0;
      for (int i = 0; i < length; ++i) {
        if (text[i] != L'&') text[shown++] = text[i];  // an access key's mark takes no room
      }
      SIZE size{};
      GetTextExtentPoint32W(dc, text, shown, &size);
      return std::max(static_cast<int>(size.cx) + 2 * line, 5 * line);
    };
    std::pair<HWND, int> buttons[4] = {};  // from the right
    std::size_t count = 0;
    int width = std::max(28 * line, text_ != nullptr ? width_of(label_) - 2 * line : 0);
    int row = -line / 2;
    for (const HWND part : {close_, report_, open_, stop_}) {
      if (part == nullptr || (GetWindowLongW(part, GWL_STYLE) & WS_VISIBLE) == 0) continue;
      buttons[count] = {part, width_of(part)};
      row += buttons[count++].second + line / 2;
    }
    width = std::min(std::max(width, row), widest);
    RECT label{0, 0, width, line};
    if (text_ != nullptr) {  // the ending, wrapped where it is wider than the window
      GetWindowTextW(label_, text, 512);
      DrawTextW(dc, text, -1, &label, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    SelectObject(dc, before);
    ReleaseDC(window_, dc);
    int y = line;
    MoveWindow(label_, line, y, width, label.bottom, TRUE);
    y += label.bottom + line / 2;
    MoveWindow(bar_, line, y, width, line, TRUE);
    y += line * 3 / 2;
    // The summary's text takes what the work area leaves, up to twelve lines.
    const int rest = highest - y - line * 7 / 4 - line * 3 / 2;
    const int text_height = std::max(std::min(12 * line, rest), 2 * line);
    if (text_ != nullptr) MoveWindow(text_, line, y, width, text_height, TRUE);
    y += text_ != nullptr ? text_height + line / 2 : 0;
    int right = line + width;
    for (std::size_t i = 0; i < count; ++i) {
      MoveWindow(buttons[i].first, right - buttons[i].second, y, buttons[i].second, line * 7 / 4,
                 TRUE);
      right -= buttons[i].second + line / 2;
    }
    for (const HWND part : {label_, bar_, stop_, text_, open_, report_, close_}) {
      if (part != nullptr) SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    // A minimised window is not sized, which would size its icon and leave the window cut
    // off when it is restored: it is laid out again then.
    if (IsIconic(window_)) {
      lay_out_when_restored_ = true;
      return;
    }
    RECT at{0, 0, 2 * line + width, y + line * 7 / 4 + line};
    AdjustWindowRectEx(&at, kStyle, FALSE, 0);
    const int outer_width = at.right - at.left;
    const int outer_height = at.bottom - at.top;
    GetWindowRect(window_, &at);
    if (suggested != nullptr) at = *suggested;
    SetWindowPos(window_, nullptr, at.left, at.top, outer_width, outer_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The window in the middle of the work area of `monitor`, wholly inside it; a minimised
  // one keeps its place. Where another batch's window stands there already, a step below
  // and to the right of it, so that each is seen.
  void centre(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT outer{};
    if (IsIconic(window_) || !GetMonitorInfoW(monitor, &info) || !GetWindowRect(window_, &outer)) {
      return;
    }
    const RECT& work = info.rcWork;
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    int x = (work.left + work.right - width) / 2;
    int y = (work.top + work.bottom - height) / 2;
    for (HWND other = FindWindowExW(nullptr, nullptr, kWindowClass, nullptr); other != nullptr;
         other = FindWindowExW(nullptr, other, kWindowClass, nullptr)) {
      RECT there{};
      if (other != window_ && IsWindowVisible(other) != 0 && GetWindowRect(other, &there) != 0 &&
          there.left == x && there.top == y) {
        x += GetSystemMetrics(SM_CYCAPTION);
        y += GetSystemMetrics(SM_CYCAPTION);
        other = nullptr;  // looked at again, from the first
      }
    }
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The label of `view`, its file's name shortened in the middle until the whole label fits.
  std::string fitted(const ProgressState::View& view) const {
    if (view.name.empty()) return view.label;
    RECT inside{};
    GetClientRect(label_, &inside);
    const HDC dc = GetDC(label_);
    const HGDIOBJ before = SelectObject(dc, font_);
    std::string label;
    for (std::size_t longest = kShownNameLength; longest >= 5; longest -= 5) {
      label = fill(view.label.c_str(), {short_name(view.name, longest)});
      const std::wstring units = wide(label);
      SIZE size{};
      GetTextExtentPoint32W(dc, units.c_str(), static_cast<int>(units.size()), &size);
      if (size.cx <= inside.right) break;
    }
    SelectObject(dc, before);
    ReleaseDC(label_, dc);
    return label;
  }

  // On the timer and when the batch says so: shows the window once the batch has run for a
  // second (never after it has finished), in front but not activated, in the middle of the
  // monitor with the mouse, which dropped the files, at its resolution; then draws the view.
  void redraw() {
    const DWORD elapsed = GetTickCount() - started_;
    const bool show = update([&](ProgressState& state) { return state.show_now(elapsed); });
    if (window_ == nullptr || !update([](const ProgressState& state) { return state.shown(); }))
      return;
    if (show) {
      POINT cursor{};
      GetCursorPos(&cursor);
      const HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
      MONITORINFO info{};
      info.cbSize = sizeof info;
      GetMonitorInfoW(monitor, &info);
      SetWindowPos(window_, nullptr, info.rcWork.left, info.rcWork.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);  // there, its resolution
      lay_out(dpi_of(window_), nullptr);
      centre(monitor);
      ShowWindow(window_, SW_SHOWNOACTIVATE);
      void* taskbar = nullptr;  // Windows 7 and later; without a taskbar, the window alone
      if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskbarList3, &taskbar))) {
        taskbar_ = static_cast<ITaskbarList3*>(taskbar);
        if (FAILED(taskbar_->HrInit())) taskbar_ = (taskbar_->Release(), nullptr);
      }
    }
    const ProgressState::View view =
        update([](const ProgressState& state) { return state.view(); });
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(view.position), 0);
    set_text(label_, fitted(view), label_text_);
    set_text(window_, view.title, title_);
    if (!view.can_stop && (GetFocus() == stop_ || focus_ == stop_))
      focus(window_);  // never on a disabled part
    EnableWindow(stop_, view.can_stop ? TRUE : FALSE);
    // Each change told once, and only once the taskbar has made the button; a count that
    // ends is told where it ended before it is cleared.
    constexpr TBPFLAG kFlags[] = {TBPF_NOPROGRESS, TBPF_INDETERMINATE, TBPF_NORMAL, TBPF_ERROR};
    const auto state = static_cast<int>(view.taskbar);
    if (taskbar_ == nullptr || !button_ready_) return;
    const bool counting = view.taskbar >= ProgressState::Taskbar::kCount;
    const bool counted = taskbar_state_ >= static_cast<int>(ProgressState::Taskbar::kCount);
    const auto tell_state = [&] {
      if (std::exchange(taskbar_state_, state) != state) {
        taskbar_->SetProgressState(window_, kFlags[state]);
      }
    };
    if (counting) tell_state();
    if ((counting || counted) && std::exchange(taskbar_value_, view.position) != view.position) {
      taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(view.position),
                                 ProgressState::kBarRange);
    }
    tell_state();
  }

  // `part`'s text, where it changed.
  static void set_text(HWND part, const std::string& text, std::string& shown) {
    if (text != shown) SetWindowTextW(part, wide(shown = text).c_str());
  }

  // The window, on screen, becomes the summary: its text under the batch's ending (CR LF,
  // as an edit control takes lines), scrolled when long, with Open folder where masks were
  // written, Show report where the report names a file, and Close, none the default; the
  // window is not activated, and its taskbar button flashes until the user comes to it.
  // Where it cannot, the batch is told to show the summary as a message.
  void become_summary() {
    redraw();
    std::wstring lines;
    bool offer = false;
    bool report = false;
    update([&](const ProgressState& state) {
      for (const wchar_t c : wide(state.summary()))
        lines += c == L'\n' ? L"\r\n" : std::wstring(1, c);
      offer = state.offer_folder();
      report = !state.report().empty();
    });
    text_ = child(L"EDIT", lines, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP, 0,
                  WS_EX_CLIENTEDGE);
    if (offer) open_ = button(Text::kOpenFolderButton, kOpenFolderId);
    if (report) report_ = button(Text::kShowReport, kReportId);
    close_ = button(Text::kClose, IDCANCEL);
    if (text_ == nullptr || close_ == nullptr) {
      update([](ProgressState& state) { state.decline(); });
      SetEvent(answered_);
      return;
    }
    // The keyboard focus on the text (read-only: no key changes anything there), never on
    // the Stop that goes; the window is not activated, so it takes no key until clicked.
    focus(text_);
    ShowWindow(stop_, SW_HIDE);
    lay_out(dpi_of(window_), nullptr);
    centre(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));  // grown: back in the middle
    if (update([](ProgressState& state) { return state.to_summary(); })) answered_now();
    FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
  }

  const DWORD started_;
  bool start_tried_ = false;
  HANDLE ready_ = nullptr;     // set once the window's thread has made the window, or failed to
  HANDLE answered_ = nullptr;  // set once the summary is answered, or declined
  HANDLE thread_ = nullptr;    // null when there is no window
  bool made_ = false;          // the batch's thread has seen ready_ set
  SRWLOCK lock_ = SRWLOCK_INIT;
  ProgressState state_;
  // The window's thread's own; window_ is read elsewhere only once ready_ is set.
  HWND window_ = nullptr, label_ = nullptr, bar_ = nullptr, stop_ = nullptr;
  HWND text_ = nullptr, open_ = nullptr, report_ = nullptr, close_ = nullptr;
  HFONT font_ = nullptr;
  UINT button_created_ = 0;
  bool button_ready_ = false;           // the taskbar has made the window's button
  bool lay_out_when_restored_ = false;  // laid out while minimised: again when restored
  HWND focus_ = nullptr;  // the part that had the keyboard focus when the window lost it
  ITaskbarList3* taskbar_ = nullptr;
  int taskbar_state_ = -1;  // none told yet
  int taskbar_value_ = -1;
  std::string label_text_;
  std::string title_ = kCaption;
};

}  // namespace

Progress system_progress() {
  const std::shared_ptr<ProgressWindow> window = std::make_shared<ProgressWindow>();
  return Progress{
      [window](std::size_t found) { return window->listing(found); },
      [window](std::size_t done, std::size_t total, const std::string& current) {
        return window->next(done, total, current);
      },
      [window](std::size_t done, std::size_t total, const std::string& ending, bool failed,
               int exit_code) { window->finish(done, total, ending, failed, exit_code); },
      [window](const std::string& text, bool offer, const std::string& report) {
        return window->summarise(text, offer, report);
      },
      [window](const std::string& what) { window->titled(what); }};
}

}  // namespace kestrivel
