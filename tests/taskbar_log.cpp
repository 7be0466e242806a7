// A test helper for Windows: a stand-in for the shell's taskbar list (the COM class
// CLSID_TaskbarList), registered in the test's own wine prefix in place of wine's, which
// does nothing and logs each kind of call once. It writes every call a program makes to
// it, in order, one line each, to the file named by the registry value
// HKCU\Software\KestrivelTest\TaskbarLog:
//   SetProgressState FLAGS      (0 none, 1 indeterminate, 2 normal, 4 error, 8 paused)
//   SetProgressValue COMPLETED TOTAL
// and the names of the other calls, so that the test reads what the taskbar was told from
// outside the program.
#include <windows.h>
// after windows.h, whose types it uses
#include <shobjidl.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

LONG objects = 0;  // alive, or locked by a client

void log(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  DWORD size = sizeof path;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\KestrivelTest", L"TaskbarLog", RRF_RT_REG_SZ,
                   nullptr, path, &size) != ERROR_SUCCESS) {
    return;
  }
  FILE* file = _wfopen(path, L"ab");
  if (file == nullptr) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

class TaskbarLog final : public ITaskbarList3 {
 public:
  TaskbarLog() { InterlockedIncrement(&objects); }
  TaskbarLog(const TaskbarLog&) = delete;
  TaskbarLog& operator=(const TaskbarLog&) = delete;
  virtual ~TaskbarLog() { InterlockedDecrement(&objects); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == IID_ITaskbarList || id == IID_ITaskbarList2 ||
        id == IID_ITaskbarList3) {
      *object = static_cast<ITaskbarList3*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE HrInit() override { return said("HrInit"); }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return said("AddTab"); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return said("DeleteTab"); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return said("ActivateTab"); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return said("SetActiveAlt"); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override {
    return said("MarkFullscreenWindow");
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG completed, ULONGLONG total) override {
    return said("SetProgressValue " + std::to_string(completed) + " " + std::to_string(total));
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG flags) override {
    return said("SetProgressState " + std::to_string(static_cast<int>(flags)));
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return said("RegisterTab"); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return said("UnregisterTab"); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return said("SetTabOrder"); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override {
    return said("SetTabActive");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return said("ThumbBarAddButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return said("ThumbBarUpdateButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override {
    return said("ThumbBarSetImageList");
  }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override {
    return said("SetOverlayIcon");
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override {
    return said("SetThumbnailTooltip");
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override {
    return said("SetThumbnailClip");
  }

 private:
  static HRESULT said(const std::string& line) {
    log(line);
    return S_OK;
  }
  LONG references_ = 1;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one for the library's life
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* const made = new (std::nothrow) TaskbarLog();
    if (made == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = made->QueryInterface(id, object);
    made->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&objects);
    } else {
      InterlockedDecrement(&objects);
    }
    return S_OK;
  }
};

Factory factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(REFCLSID type, REFIID id, void** object) {
  if (type != CLSID_TaskbarList) {
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(id, object);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return objects == 0 ? S_OK : S_FALSE;
}
