// A test helper for Windows: asks the system, from outside the program, what a user or the
// system itself would see of it. One question a run, its answer on standard output.
// Usage:
//   window_probe short PATH      the short 8.3 form of PATH, as Explorer passes long paths
//   window_probe label           the text the batch's progress window shows now
//   window_probe bar             its bar's position and range: POSITION of RANGE
//   window_probe cancel          whether its Cancel button takes a click: enabled, disabled
//   window_probe summary         the summary the progress window shows, once it is one
//   window_probe buttons         its buttons a user can see and click, each as TEXT,
//                                with "(default)" after a default button; then the
//                                window that holds its thread's keyboard focus:
//                                "focus: CLASS TEXT", or "focus: none"
//   window_probe choose BUTTON   clicks the summary's Open folder or Close (open, close)
//   window_probe answers MS      exit code 0 when the progress window answers a message
//                                within MS milliseconds (a window that does not is what
//                                Windows shows as "Not Responding")
//   window_probe endsession HOW  sends the progress window what ending the session sends,
//                                HOW being logoff (logging off) or closeapp (an installer's
//                                Restart Manager): WM_QUERYENDSESSION, then WM_ENDSESSION;
//                                prints the first's answer
//   window_probe close           posts it WM_CLOSE, as Restart Manager and taskkill do
//   window_probe closebox        what the user's close box sends (WM_SYSCOMMAND, SC_CLOSE)
//   window_probe foreground      the class and title of the foreground window
//   window_probe typed           the text typed into Notepad, the window a user works in
//   window_probe press BUTTON    clicks Yes, No or OK (yes, no, ok) in the program's
//                                message box
//   window_probe message         the text of the program's message box
//   window_probe boxof PID       the message box of process PID, as wine's relay trace of
//                                its MessageBox call reads (OWNER,"TEXT","CAPTION",STYLE,
//                                the style from its buttons); then answers it: No, else OK
//   window_probe where           where the progress window is: "progress X Y WIDTH HEIGHT",
//                                or "summary ..." once it shows the summary's text
//   window_probe messagewhere    where the program's message box is: X Y WIDTH HEIGHT
//   window_probe button TEXT     the middle of the window's button TEXT (without its
//                                access key's &), on the screen: X Y
//   window_probe fits            each part of the window a user sees, whole inside it,
//                                and its text no wider than the part, in the message font
//                                the window uses: "fits", else a line per part that does not
//   window_probe placement       the size the window has when restored, and whether it is
//                                minimised now: WIDTH HEIGHT minimised|restored
//   window_probe show HOW        minimises (minimize) or restores (restore) the window, as
//                                its taskbar button does
//   window_probe taskbar         tells the window its taskbar button was made, as
//                                Explorer's taskbar does
//   window_probe focus           the class and text of the part with the keyboard focus
//   window_probe title           the progress window's title
//   window_probe workarea        the primary monitor's work area: LEFT TOP RIGHT BOTTOM
//   window_probe keys KEY...     presses each key as the user does (SendInput): Tab, Return,
//                                Escape, space or a letter, shift+ or alt+ before it
//   window_probe type TEXT       types TEXT as the user does, a character at a time
//   window_probe click X Y       clicks the left button at X Y on the screen (SendInput)
//   window_probe activate CLASS  brings the window of class CLASS to the front, as a click
//                                on its taskbar button does
// Exit code 1 when the window or the path is not there, 2 on wrong arguments.
#include <windows.h>
// after windows.h, whose types it uses
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

void print(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  std::printf("%s\n", utf8.c_str());
}

HWND progress_window() { return FindWindowW(L"KestrivelProgress", nullptr); }

// What box_of looks for, and what it found.
struct BoxSearch {
  DWORD process;
  HWND found;
};

// EnumWindows' callback (stdcall on 32-bit Windows, which a lambda is not): stops at the
// first dialog of the process searched for.
BOOL CALLBACK find_box(HWND window, LPARAM data) {
  auto* const wanted = reinterpret_cast<BoxSearch*>(data);  // NOLINT: as passed below
  DWORD owner = 0;
  wchar_t type[16] = {};
  GetWindowThreadProcessId(window, &owner);
  GetClassNameW(window, type, 16);
  if (owner != wanted->process || std::wcscmp(type, L"#32770") != 0) return TRUE;
  wanted->found = window;
  return FALSE;
}

// A message box (a dialog of class #32770) of the process `process`, or null.
HWND box_of(DWORD process) {
  BoxSearch search{process, nullptr};
  EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// `text` as wine's relay trace writes a string: controls and quotes escaped, every
// character outside ASCII as a backslash and four hex digits, lines ending in \n alone.
std::wstring as_relay(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    wchar_t code[8];
    if (c == L'\r') continue;  // a line's end as the program gave it: \n alone
    if (c == L'\n' || c == L'\t') {
      out += c == L'\n' ? L"\\n" : L"\\t";
    } else if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20 || c > 0x7E) {
      std::swprintf(code, 8, L"\\%04x", static_cast<unsigned>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// `text` without its access key's &.
std::wstring plain(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

std::wstring text_of(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

std::wstring rectangle(const RECT& r) {
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
         std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top);
}

// The window's visible button whose text, without its &, is `text`.
HWND button_of(HWND window, const std::wstring& text) {
  for (HWND button = FindWindowExW(window, nullptr, L"Button", nullptr); button != nullptr;
       button = FindWindowExW(window, button, L"Button", nullptr)) {
    if (IsWindowVisible(button) != 0 && plain(text_of(button)) == text) return button;
  }
  return nullptr;
}

// Each visible part of `window` that is cut off (not whole inside the window's client
// area) or whose text is wider than the part, in the system's message font: a line each.
std::wstring clipped(HWND window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  RECT client{};
  GetClientRect(window, &client);
  std::wstring found;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) == 0) continue;
    wchar_t type[64] = {};
    GetClassNameW(child, type, 64);
    RECT inside{};
    GetWindowRect(child, &inside);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&inside), 2);
    const std::wstring what = std::wstring(type) + L" \"" + plain(text_of(child)) + L"\"";
    if (inside.left < 0 || inside.top < 0 || inside.right > client.right ||
        inside.bottom > client.bottom) {
      found += what + L" is cut off\n";
    }
    if (_wcsicmp(type, L"Edit") == 0 || _wcsicmp(type, PROGRESS_CLASSW) == 0) continue;
    // Measured in the font the window says it uses, the system's message font (a font's
    // handle means nothing in another process).
    // A label that wraps (SS_LEFT) is measured wrapped at its width, for its height too.
    const HDC dc = GetDC(child);
    const HGDIOBJ before = SelectObject(dc, font);
    const std::wstring text = plain(text_of(child));
    RECT area{};
    GetClientRect(child, &area);
    const bool wraps = _wcsicmp(type, L"Static") == 0 &&
                       (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_LEFT;
    RECT needed{0, 0, area.right, 0};
    if (wraps) {
      DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    } else {
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      needed = {0, 0, size.cx, 0};
    }
    SelectObject(dc, before);
    ReleaseDC(child, dc);
    if (needed.right > area.right) {
      found += what + L" needs " + std::to_wstring(needed.right) + L" of " +
               std::to_wstring(area.right) + L"\n";
    }
    if (needed.bottom > area.bottom) {
      found += what + L" needs a height of " + std::to_wstring(needed.bottom) + L" of " +
               std::to_wstring(area.bottom) + L"\n";
    }
  }
  DeleteObject(font);
  return found;
}

// The progress window's parts: the label (0), the bar (1), the button (2).
HWND part(HWND window, int index) {
  const wchar_t* const types[] = {L"Static", PROGRESS_CLASSW, L"Button"};
  return FindWindowExW(window, nullptr, types[index], nullptr);
}

// Sends `inputs` as the user's own, in order; false when the system took fewer.
bool send(std::vector<INPUT>& inputs) {
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The key named `name` (Tab, Return, Escape, space, a letter) down and up, with shift or alt
// held where it starts with shift+ or alt+.
void add_key(std::vector<INPUT>& inputs, std::wstring name) {
  WORD held = 0;
  if (name.rfind(L"shift+", 0) == 0 || name.rfind(L"alt+", 0) == 0) {
    held = name[0] == L's' ? VK_SHIFT : VK_MENU;
    name = name.substr(name.find(L'+') + 1);
  }
  const WORD key = name == L"Tab"      ? VK_TAB
                   : name == L"Return" ? VK_RETURN
                   : name == L"Escape" ? VK_ESCAPE
                   : name == L"space"  ? VK_SPACE
                                       : static_cast<WORD>(std::towupper(name[0]));
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  for (const WORD down : {held, key}) {
    if (down == 0) continue;
    input.ki = {down, 0, 0, 0, 0};
    inputs.push_back(input);
  }
  for (const WORD up : {key, held}) {
    if (up == 0) continue;
    input.ki = {up, 0, KEYEVENTF_KEYUP, 0, 0};
    inputs.push_back(input);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring question = argv[1];
  if (question == L"keys") {
    std::vector<INPUT> inputs;
    for (int i = 2; i < argc; ++i) add_key(inputs, argv[i]);
    return send(inputs) ? 0 : 1;
  }
  if (question == L"type" && argc == 3) {
    std::vector<INPUT> inputs;
    for (const wchar_t c : std::wstring(argv[2])) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki = {0, static_cast<WORD>(c), KEYEVENTF_UNICODE, 0, 0};
      inputs.push_back(input);
      input.ki.dwFlags |= KEYEVENTF_KEYUP;
      inputs.push_back(input);
    }
    return send(inputs) ? 0 : 1;
  }
  if (question == L"click" && argc == 4) {
    // Absolute coordinates run from 0 to 65535 over the primary screen.
    const LONG x = std::wcstol(argv[2], nullptr, 10) * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    const LONG y = std::wcstol(argv[3], nullptr, 10) * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    std::vector<INPUT> inputs(3);
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi = {x, y, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0};
    inputs[1].mi = {x, y, 0, MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, 0, 0};
    inputs[2].mi = {x, y, 0, MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, 0, 0};
    return send(inputs) ? 0 : 1;
  }
  if (question == L"activate" && argc == 3) {
    const HWND window = FindWindowW(argv[2], nullptr);
    if (window == nullptr) return 1;
    if (GetForegroundWindow() == window) return 0;
    // An Alt pressed first lets this program give the foreground away, as the user's own
    // key would (Windows gives it only to the program the last input went to). F24, which
    // nothing answers, goes with it: an Alt pressed and released alone would put the
    // window's menu in front of its keys.
    std::vector<INPUT> keys(3);
    for (INPUT& key : keys) key.type = INPUT_KEYBOARD;
    keys[0].ki = {VK_MENU, 0, 0, 0, 0};
    keys[1].ki = {VK_F24, 0, 0, 0, 0};
    keys[2].ki = {VK_F24, 0, KEYEVENTF_KEYUP, 0, 0};
    send(keys);
    const bool brought = SetForegroundWindow(window) != 0;
    keys.resize(1);
    keys[0].ki = {VK_MENU, 0, KEYEVENTF_KEYUP, 0, 0};
    send(keys);
    return brought ? 0 : 1;
  }
  if (question == L"workarea") {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    print(std::to_wstring(work.left) + L" " + std::to_wstring(work.top) + L" " +
          std::to_wstring(work.right) + L" " + std::to_wstring(work.bottom));
    return 0;
  }
  if (question == L"title") {
    const HWND window = progress_window();
    if (window == nullptr || IsWindowVisible(window) == 0) return 1;
    print(text_of(window));
    return 0;
  }
  if (question == L"short" && argc == 3) {
    wchar_t short_path[32768];
    if (GetShortPathNameW(argv[2], short_path, 32768) == 0) return 1;
    print(short_path);
    return 0;
  }
  if (question == L"foreground") {
    const HWND window = GetForegroundWindow();
    if (window == nullptr) return 1;
    wchar_t type[256] = {};
    wchar_t title[512] = {};
    GetClassNameW(window, type, 256);
    GetWindowTextW(window, title, 512);
    print(std::wstring(type) + L" " + title);
    return 0;
  }
  if (question == L"closenotepad") {  // as its close box does; an untouched Notepad asks nothing
    const HWND notepad = FindWindowW(L"Notepad", nullptr);
    if (notepad == nullptr) return 1;
    const HWND edit = FindWindowExW(notepad, nullptr, L"Edit", nullptr);
    if (edit != nullptr) SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    PostMessageW(notepad, WM_CLOSE, 0, 0);
    return 0;
  }
  if (question == L"typed") {
    const HWND notepad = FindWindowW(L"Notepad", nullptr);
    const HWND edit =
        notepad == nullptr ? nullptr : FindWindowExW(notepad, nullptr, L"Edit", nullptr);
    if (edit == nullptr) return 1;
    wchar_t text[4096] = {};
    SendMessageW(edit, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    print(text);
    return 0;
  }
  if (question == L"message") {
    const HWND box = FindWindowW(L"#32770", L"KESTRIVEL");
    if (box == nullptr) return 1;
    // The text is the box's static control with the most in it (the other holds the icon).
    std::wstring longest;
    for (HWND part = FindWindowExW(box, nullptr, L"Static", nullptr); part != nullptr;
         part = FindWindowExW(box, part, L"Static", nullptr)) {
      wchar_t text[4096] = {};
      GetWindowTextW(part, text, 4096);
      if (std::wcslen(text) > longest.size()) longest = text;
    }
    print(longest);
    return 0;
  }
  if (question == L"boxof" && argc == 3) {
    const HWND box = box_of(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    if (box == nullptr) return 1;
    std::wstring longest;
    for (HWND part = FindWindowExW(box, nullptr, L"Static", nullptr); part != nullptr;
         part = FindWindowExW(box, part, L"Static", nullptr)) {
      if (text_of(part).size() > longest.size()) longest = text_of(part);
    }
    const bool yes_no = GetDlgItem(box, IDYES) != nullptr;
    const bool topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    const unsigned style =
        (yes_no ? MB_YESNO : MB_OK) | (topmost ? MB_TOPMOST | MB_SETFOREGROUND : 0U);
    wchar_t styled[16];
    std::swprintf(styled, 16, style == 0 ? L"0" : L"%08x", style);
    print((GetWindow(box, GW_OWNER) == nullptr ? L"0,\"" : L"1,\"") + as_relay(longest) + L"\",\"" +
          text_of(box) + L"\"," + styled);
    const int id = yes_no ? IDNO : IDOK;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    return 0;
  }
  if (question == L"press" && argc == 3) {
    const std::wstring button = argv[2];
    const int id = button == L"yes" ? IDYES : button == L"no" ? IDNO : IDOK;
    const HWND box = FindWindowW(L"#32770", L"KESTRIVEL");
    const HWND item = box == nullptr ? nullptr : GetDlgItem(box, id);
    if (item == nullptr) return 1;
    // What a click on the button tells its box (a posted BM_CLICK is lost when the box
    // is not the active window).
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
    return 0;
  }
  if (question == L"messagewhere") {
    const HWND box = FindWindowW(L"#32770", L"KESTRIVEL");
    RECT r{};
    if (box == nullptr || IsWindowVisible(box) == 0 || GetWindowRect(box, &r) == 0) return 1;
    print(rectangle(r));
    return 0;
  }
  const HWND window = progress_window();
  if (window == nullptr) return 1;
  if (question == L"where") {
    RECT r{};
    if (IsWindowVisible(window) == 0 || GetWindowRect(window, &r) == 0) return 1;
    const bool summary = FindWindowExW(window, nullptr, L"Edit", nullptr) != nullptr;
    print((summary ? L"summary " : L"progress ") + rectangle(r));
    return 0;
  }
  if (question == L"button" && argc == 3) {
    const HWND button = button_of(window, argv[2]);
    RECT r{};
    if (button == nullptr || GetWindowRect(button, &r) == 0) return 1;
    print(std::to_wstring((r.left + r.right) / 2) + L" " + std::to_wstring((r.top + r.bottom) / 2));
    return 0;
  }
  if (question == L"fits") {
    const std::wstring found = clipped(window);
    print(found.empty() ? L"fits" : found);
    return found.empty() ? 0 : 1;
  }
  if (question == L"placement") {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window, &placement) == 0) return 1;
    const RECT& r = placement.rcNormalPosition;
    print(std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top) +
          (IsIconic(window) != 0 ? L" minimised" : L" restored"));
    return 0;
  }
  if (question == L"show" && argc == 3) {
    ShowWindow(window, std::wstring(argv[2]) == L"minimize" ? SW_MINIMIZE : SW_RESTORE);
    return 0;
  }
  if (question == L"taskbar") {
    PostMessageW(window, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    return 0;
  }
  if (question == L"focus") {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) == 0 ||
        thread.hwndFocus == nullptr) {
      print(L"none");
      return 0;
    }
    wchar_t type[256] = {};
    GetClassNameW(thread.hwndFocus, type, 256);
    const std::wstring text = plain(text_of(thread.hwndFocus));
    print(std::wstring(type) + (text.empty() ? L"" : L" " + text));
    return 0;
  }
  if (question == L"label") {
    wchar_t text[1024] = {};
    GetWindowTextW(part(window, 0), text, 1024);
    print(text);
    return 0;
  }
  if (question == L"bar") {
    const HWND bar = part(window, 1);
    const auto position = SendMessageW(bar, PBM_GETPOS, 0, 0);
    const auto range = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    print(std::to_wstring(position) + L" of " + std::to_wstring(range));
    return 0;
  }
  if (question == L"cancel") {
    print(IsWindowEnabled(part(window, 2)) != 0 ? L"enabled" : L"disabled");
    return 0;
  }
  if (question == L"summary") {
    const HWND text = FindWindowExW(window, nullptr, L"Edit", nullptr);
    if (text == nullptr) return 1;
    // A control's text in another process is asked of the control itself: GetWindowText
    // gives only a window's caption there.
    const auto length = SendMessageW(text, WM_GETTEXTLENGTH, 0, 0);
    std::wstring shown(static_cast<std::size_t>(length) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(
        SendMessageW(text, WM_GETTEXT, shown.size(), reinterpret_cast<LPARAM>(shown.data()))));
    print(shown);
    return 0;
  }
  if (question == L"buttons") {
    std::wstring listed;
    for (HWND button = FindWindowExW(window, nullptr, L"Button", nullptr); button != nullptr;
         button = FindWindowExW(window, button, L"Button", nullptr)) {
      if (IsWindowVisible(button) == 0 || IsWindowEnabled(button) == 0) continue;
      const bool is_default = (GetWindowLongW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
      listed += plain(text_of(button)) + (is_default ? L" (default)" : L"") + L"\n";
    }
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    std::wstring focus = L"none";
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) != 0 &&
        thread.hwndFocus != nullptr) {
      wchar_t type[256] = {};
      GetClassNameW(thread.hwndFocus, type, 256);
      focus = std::wstring(type) + L" " + plain(text_of(thread.hwndFocus));
    }
    print(listed + L"focus: " + focus);
    return 0;
  }
  if (question == L"choose" && argc == 3) {
    const HWND button =
        button_of(window, std::wstring(argv[2]) == L"open" ? L"Open folder" : L"Close");
    if (button == nullptr) return 1;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return 0;
  }
  if (question == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  if (question == L"closebox") {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (question == L"answers" && argc == 3) {
    DWORD_PTR result = 0;
    const UINT milliseconds = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, milliseconds, &result) != 0
               ? 0
               : 1;
  }
  if (question == L"endsession" && argc == 3) {
    const LPARAM how =
        std::wstring(argv[2]) == L"closeapp" ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF;
    const LRESULT may_end = SendMessageW(window, WM_QUERYENDSESSION, 0, how);
    SendMessageW(window, WM_ENDSESSION, TRUE, how);
    print(may_end != 0 ? L"may end" : L"may not end");
    return 0;
  }
  return 2;
}
