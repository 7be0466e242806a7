// The file seam on Windows: paths are UTF-8 in the program and UTF-16 in every call, so a
// name in any language works on every Windows, whatever its ANSI code page.
// The C runtime declares rand_s, random numbers from the system, only when asked to.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier): the runtime names it so
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "files/file_buffers.h"
#include "files/files.h"
#include "files/seam_hooks.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

// `path` as the wide calls take it. A path too long for them as it is gets the \\?\ form
// (full, with every . and .. resolved), which has no such limit: the program's own folder
// may be deeper than the classic 260 characters, and a new file's name is longer than the
// mask's own.
std::wstring system_path(const std::string& path) {
  std::wstring units = wide(path);
  if (units.size() < MAX_PATH - 12 || units.rfind(L"\\\\?\\", 0) == 0) return units;
  const DWORD size = GetFullPathNameW(units.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(units.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return units;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string utf8(const std::wstring& units) {
  return utf8_from_utf16(reinterpret_cast<const char16_t*>(units.data()), units.size());
}

// The identity the system gives a file's handle, with the 64-bit index.
FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber, 0,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// A search of a folder's entries, closed when it goes out of scope.
struct SearchCloser {
  void operator()(HANDLE search) const { FindClose(search); }
};
using Search = std::unique_ptr<void, SearchCloser>;

// A handle closed when it goes out of scope.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// `path` opened for nothing but its attributes, following links, folders too, whoever else
// has it open: null when nothing is there or it cannot be opened at all.
Handle open_for_attributes(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle{handle == INVALID_HANDLE_VALUE ? nullptr : handle};
}

// The identity of the file open as `handle`, and its size: the 128-bit identity where there
// is one (Windows 8 and later; the only unique one on ReFS), else the 64-bit index. A file
// system without it answers 0 there, and older systems know no such call. False when the
// handle says nothing.
bool identity(HANDLE handle, FileId& id, std::uint64_t& size) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  id = id_of(info);
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FILE_ID_INFO wide_id{};
  if (system_calls().file_information(handle, FileIdInfo, &wide_id, sizeof wide_id) != 0) {
    std::uint64_t half[2] = {};
    static_assert(sizeof half == sizeof wide_id.FileId.Identifier, "128 bits");
    std::memcpy(half, wide_id.FileId.Identifier, sizeof half);
    if (half[0] != 0 || half[1] != 0) {
      id.volume = wide_id.VolumeSerialNumber;
      id.high = half[1];
      id.low = half[0];
    }
  }
  return true;
}

// The cause the program names for each error of the system's (GetLastError) it tells apart.
constexpr std::pair<DWORD, FileError> kCauses[] = {
    {ERROR_FILE_NOT_FOUND, FileError::kMissing},
    {ERROR_PATH_NOT_FOUND, FileError::kMissing},
    {ERROR_ACCESS_DENIED, FileError::kDenied},
    {ERROR_WRITE_PROTECT, FileError::kDenied},
    {ERROR_SHARING_VIOLATION, FileError::kHeld},
    {ERROR_LOCK_VIOLATION, FileError::kHeld},
    {ERROR_DISK_FULL, FileError::kFull},
    {ERROR_HANDLE_DISK_FULL, FileError::kFull},
    {ERROR_FILE_TOO_LARGE, FileError::kTooLarge},
    {ERROR_TOO_MANY_OPEN_FILES, FileError::kTooManyOpen},
    {ERROR_CANT_RESOLVE_FILENAME, FileError::kLoop},
    {ERROR_FILENAME_EXCED_RANGE, FileError::kNameTooLong},
    {ERROR_INVALID_NAME, FileError::kBadName},
};
FileError error_of(DWORD number) {
  for (const auto& [error, cause] : kCauses) {
    if (error == number) return cause;
  }
  return FileError::kOther;
}

// Why what stands at `target` refuses to be replaced for good, not for a moment: a file
// marked read-only (as version control marks files), or a folder. kNone otherwise.
FileError refused_for_good(const std::wstring& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileError::kNone;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileError::kFolder;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? FileError::kReadOnly : FileError::kNone;
}

// How long a run waits for a file that another program holds for a moment. Microsoft
// Defender scans a new file as it is closed, for seconds when it is large; Explorer's
// thumbnailer opens a new image in a folder it shows (the batch offers to open its folder);
// OneDrive and the search indexer open new files in the folders they watch. Tools that
// replace files on Windows retry for seconds for the same holders (Go's toolchain for 2 s,
// MSBuild's Copy ten times a second apart). Each call waits up to kHeldWaitPerCall; all the
// calls of a run together up to kHeldWaitPerRun, after which each waits kHeldWaitOnceSpent
// only, so that a folder held for good still ends a batch of thousands in bounded time.
constexpr DWORD kHeldWaitPerCall = 5000;
constexpr DWORD kHeldWaitPerRun = 20000;
constexpr DWORD kHeldWaitOnceSpent = 250;
constexpr DWORD kHeldLongestSleep = 500;  // a hold that ends is noticed within this
std::atomic<DWORD> held_waited{0};        // by the calls of this run, in all

// Told when a wait for a held file begins (its name) and ends (null); none by default.
void (*volatile held_wait_hook)(const std::string* name) = nullptr;

// Tells the hook, if one is set, that a wait for `name` begins or (null) ends.
void tell_waiting(const std::string* name) {
  if (void (*const hook)(const std::string*) = held_wait_hook) hook(name);
}

// Retries `call` while another program holds one of its files, waiting as said above; a
// wait for the file named `name` (when given) is told to the hook as it begins and ends.
template <typename Call>
bool retry_while_held(const Call& call, const std::string* name = nullptr) {
  const DWORD spent = held_waited.load();
  const DWORD allowed = spent >= kHeldWaitPerRun
                            ? kHeldWaitOnceSpent
                            : std::min(kHeldWaitPerCall, kHeldWaitPerRun - spent);
  DWORD waited = 0;
  for (DWORD wait = 10;; wait = std::min(wait * 2, kHeldLongestSleep)) {
    const bool done = call();
    const DWORD error = GetLastError();
    if (done ||
        (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
         error != ERROR_ACCESS_DENIED) ||
        waited >= allowed) {
      if (waited > 0 && name != nullptr) tell_waiting(nullptr);
      SetLastError(error);
      return done;
    }
    if (waited == 0 && name != nullptr) tell_waiting(name);
    const DWORD sleep = std::min(wait, allowed - waited);
    Sleep(sleep);
    waited += sleep;
    held_waited += sleep;
  }
}

// One rename of the file at the system path `from` onto `to`, replacing what stands there
// or only where nothing does; a wait for the held file `shown` is told. A read-only mask or a
// folder at its name is not replaced, as Windows itself refuses: told before any wait.
bool rename_wide(const std::wstring& from, const std::string& to, bool replace, bool& taken,
                 FileError& why, const std::string& shown) {
  taken = false;
  const std::wstring target = system_path(to);
  if (replace) why = refused_for_good(target);
  if (why != FileError::kNone) return false;
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (retry_while_held([&] { return MoveFileExW(from.c_str(), target.c_str(), flags) != 0; },
                       &shown)) {
    return true;
  }
  // Access is denied to a file that another program is deleting, or that is open to it in
  // a way that bars renaming over it: after the retries, it is held.
  const DWORD error = GetLastError();
  taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  why = error == ERROR_ACCESS_DENIED ? FileError::kHeld : error_of(error);
  return false;
}

// The new files that an ending run must remove, each the path its file holds: they are
// removed from another thread (the console's handler, the batch's window). Once the run
// is ending, no new file is created.
SRWLOCK pending_lock = SRWLOCK_INIT;
const std::wstring* pending[4] = {};
bool ending = false;

BOOL WINAPI remove_pending(DWORD /*event*/) {
  reach(FilePoint::kInterrupted);
  end_new_files();
  return FALSE;  // the system's own handler then ends the run as it would have
}

// Ctrl+C, Ctrl+Break and a closed console window remove the run's new files first. (A
// console program that uses the desktop, as this one does for its message boxes, is not
// told of logging off or shutting down: the batch's window is, and handles them.)
void handle_interruptions() {
  static const bool installed = SetConsoleCtrlHandler(remove_pending, TRUE) != 0;
  (void)installed;
}

// Notes (`path` not null) or forgets (null) a new file's path in `slot`, or in a free one;
// the caller holds the lock.
const std::wstring** note_pending_locked(const std::wstring** slot, const std::wstring* path) {
  if (slot == nullptr) {
    slot = std::find(std::begin(pending), std::end(pending), nullptr);
    if (slot == std::end(pending)) slot = nullptr;
  }
  if (slot != nullptr) *slot = path;
  return slot;
}

// How many unguessable names are tried before a new file counts as impossible.
constexpr int kTemporaryNameTries = 16;

// A new file's name from 64 random bits of the system's generator; of the performance
// counter should that fail, which still gives a fresh name to try.
std::string random_name() {
  unsigned int high = 0;
  unsigned int low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    high = static_cast<unsigned int>(now.QuadPart >> 32) ^ GetTickCount();
    low = static_cast<unsigned int>(now.QuadPart);
  }
  return temporary_name((std::uint64_t{high} << 32) | low);
}

class HandleInput final : public InputFile {
 public:
  HandleInput(HANDLE handle, std::uint64_t size) : InputFile(size), handle_(handle) {}
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;
  ~HandleInput() override { CloseHandle(handle_); }

 protected:
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t count) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (ReadFile(handle_, into, chunk, &got, &at) == 0) return 0;
    return got;
  }

 private:
  HANDLE handle_;
};

// A range no file reaches, locked by a new file kept open at its name: in_use asks for it.
constexpr DWORD kInUseOffsetHigh = 0x7FFFFFFF;

class HandleNewFile final : public BufferedNewFile {
 public:
  // cppcheck-suppress uninitDerivedMemberVar ; the buffer is written before it is read
  HandleNewFile() = default;
  HandleNewFile(const HandleNewFile&) = delete;
  HandleNewFile& operator=(const HandleNewFile&) = delete;
  ~HandleNewFile() override {
    if (!path_.empty()) {
      settle(false);
    } else if (handle_ != INVALID_HANDLE_VALUE) {  // at its name and kept open
      flush_buffer();
      CloseHandle(handle_);
    }
  }

  // Creates the file at `path` for `use`; false when it cannot, with GetLastError telling
  // why.
  bool create(std::wstring path, NewFileUse use) {
    // CREATE_NEW fails on anything at the name, a file, a link or a junction. Deletion is
    // shared so that a closed console's handler can remove the file while it is open.
    // Created and noted under the lock: the handler never finds a file it does not know of.
    path_ = std::move(path);
    const DWORD attributes =
        use == NewFileUse::kWitness ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
    AcquireSRWLockExclusive(&pending_lock);
    if (ending) {
      handle_ = INVALID_HANDLE_VALUE;
      SetLastError(ERROR_CANCELLED);
    } else {
      handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, attributes, nullptr);
    }
    const DWORD error = GetLastError();
    if (handle_ != INVALID_HANDLE_VALUE) pending_ = note_pending_locked(nullptr, &path_);
    ReleaseSRWLockExclusive(&pending_lock);
    if (handle_ == INVALID_HANDLE_VALUE) {
      path_.clear();
      SetLastError(error);
      return false;
    }
    name_ = utf8(path_.substr(path_.rfind(L'\\') + 1));  // npos + 1 is 0
    reach(FilePoint::kCreated);
    if (use == NewFileUse::kWitness) {  // it stands, holding no handle
      CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }
    return true;
  }

 protected:
  bool write_all(const char* data, std::size_t count) override {
    std::size_t written = 0;
    while (written < count) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - written, 1U << 30));
      DWORD n = 0;
      if (system_calls().write(handle_, data + written, chunk, &n, nullptr) == 0 || n == 0) {
        failed(n == 0 && GetLastError() == ERROR_SUCCESS ? FileError::kOther
                                                         : error_of(GetLastError()));
        return false;
      }
      written += n;
    }
    return true;
  }

  // Kept open (a file open to this run, sharing deletion, may be moved), it locks a range
  // that in_use asks for.
  bool finish_writing(bool keep_open) override {
    const bool flushed = flush_buffer();
    if (keep_open) {
      OVERLAPPED beyond{};
      beyond.OffsetHigh = kInUseOffsetHigh;
      LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &beyond);
      return flushed && handle_ != INVALID_HANDLE_VALUE;
    }
    if (CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) == 0) {
      failed(error_of(GetLastError()));
      return false;
    }
    return flushed;
  }

  // A program that opens a file to read sharing only reading (most do) cannot open one
  // that another handle writes: the in-use lock moves to a handle that only reads.
  void hold_for_readers() override {
    const HANDLE reader =
        handle_ == INVALID_HANDLE_VALUE
            ? INVALID_HANDLE_VALUE
            : ReOpenFile(handle_, GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (reader == INVALID_HANDLE_VALUE) return;
    OVERLAPPED beyond{};
    beyond.OffsetHigh = kInUseOffsetHigh;
    UnlockFileEx(handle_, 0, 1, 0, &beyond);
    LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &beyond);
    CloseHandle(std::exchange(handle_, reader));
  }

  bool move(const std::string& path, bool replace, bool& taken) override {
    FileError why = FileError::kNone;
    if (rename_wide(path_, path, replace, taken, why, base_name(path))) return true;
    if (!taken) failed(why);
    return false;
  }

  void settle(bool moved) override {
    if (!moved) {
      if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
      }
      retry_while_held([&] { return DeleteFileW(path_.c_str()) != 0; });
    }
    if (pending_ != nullptr) {
      AcquireSRWLockExclusive(&pending_lock);
      note_pending_locked(pending_, nullptr);
      ReleaseSRWLockExclusive(&pending_lock);
      pending_ = nullptr;
    }
    path_.clear();
    name_.clear();
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
  const std::wstring** pending_ = nullptr;
};

}  // namespace

SystemCalls& system_calls() {
  static SystemCalls calls{WriteFile, GetFileInformationByHandleEx, GetVolumeInformationW};
  return calls;
}

bool rename_path(const std::string& from, const std::string& to, bool replace, bool& taken,
                 FileError& why) {
  return rename_wide(system_path(from), to, replace, taken, why, base_name(from));
}

bool in_use(const std::string& path) {
  const Handle file{open_for_attributes(system_path(path))};
  OVERLAPPED beyond{};
  beyond.OffsetHigh = kInUseOffsetHigh;
  if (!file || LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &beyond) != 0) {
    if (file) UnlockFileEx(file.get(), 0, 1, 0, &beyond);
    return false;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION;
}

void set_held_wait_hook(void (*hook)(const std::string* name)) { held_wait_hook = hook; }

void end_new_files() {
  AcquireSRWLockExclusive(&pending_lock);
  ending = true;
  for (const std::wstring* path : pending) {
    if (path != nullptr) DeleteFileW(path->c_str());  // allowed: the file shares deletion
  }
  ReleaseSRWLockExclusive(&pending_lock);
}

Looked look_up(const std::string& path) {
  const std::wstring units = system_path(path);
  const DWORD attributes = GetFileAttributesW(units.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  Looked looked{true, std::nullopt, 0, {}};
  if (const Handle file{open_for_attributes(units)}) {
    FileId id;
    if (identity(file.get(), id, looked.size)) looked.id = id;
  }
  if (looked.id && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    looked.link_target = real_path(path);
  }
  return looked;
}

std::string real_path(const std::string& path) {
  const Handle file{open_for_attributes(system_path(path))};
  if (!file) return {};
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(
      file.get(), resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = GetFinalPathNameByHandleW(file.get(), resolved.data(),
                                       static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= resolved.size()) return {};
  resolved.resize(length);
  if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) return utf8(L"\\\\" + resolved.substr(8));
  if (resolved.rfind(L"\\\\?\\", 0) == 0) return utf8(resolved.substr(4));
  return utf8(resolved);
}

Presence presence(const std::string& path) {
  if (GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Presence::kThere;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::kAbsent
                                                                        : Presence::kUnknown;
}

NameCase name_case(const std::string& /*directory*/, const std::string& /*own*/) {
  return NameCase::kIgnored;
}

std::string folder_identity(const std::string& folder) {
  const std::string real = real_path(folder.empty() ? "." : folder);
  return name_key(real.empty() ? folder : real + kDirectorySeparator, NameCase::kIgnored);
}

std::string name_key(const std::string& name, NameCase /*how*/) {
  const std::wstring units = wide(name);
  if (units.empty()) return {};
  // Without LCMAP_LINGUISTIC_CASING the mapping is the file system's, the same in every locale.
  std::wstring upper(units.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units.c_str(),
                                   static_cast<int>(units.size()), upper.data(),
                                   static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return name;
  upper.resize(static_cast<std::size_t>(length));
  return utf8(upper);
}

Opened open_regular_file(const std::string& path, Links links) {
  const std::wstring units = system_path(path);
  const DWORD attributes = GetFileAttributesW(units.c_str());
  const bool link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder || (link && links == Links::kRefuse)) {
    const FileError cause = folder ? FileError::kFolder : FileError::kNone;
    return {nullptr, OpenError::kNotRegular, cause, 0, link};
  }
  reach(FilePoint::kOpening);
  const DWORD no_link = links == Links::kRefuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  const HANDLE handle = CreateFileW(
      units.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | no_link, nullptr);
  // Missing, locked by another program, denied, or online-only while offline.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool dangling = link && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    return {nullptr, OpenError::kUnreadable, dangling ? FileError::kDangling : error_of(error), 0,
            link};
  }
  // A file on a disk only: not a console, a pipe or a device.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return {nullptr, OpenError::kNotRegular, FileError::kNone, 0, link};
  }
  FileId id;
  std::uint64_t size = 0;
  if (!identity(handle, id, size)) {
    CloseHandle(handle);
    return {nullptr, OpenError::kUnreadable, FileError::kOther, 0, link};
  }
  // The stream's memory, with the file open: without it, the file is closed again.
  std::unique_ptr<HandleInput> input;
  try {
    input = std::make_unique<HandleInput>(handle, size);
  } catch (const std::bad_alloc&) {
    CloseHandle(handle);
    throw;
  }
  return {std::move(input), OpenError::kNone, FileError::kNone, size, link};
}

Listing list_files(const std::string& path, const std::function<bool(std::size_t)>& going) {
  Listing listing;
  const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return listing;
  }
  listing.kind = Listing::Kind::kUnreadable;
  std::string pattern = path;
  if (pattern.empty() || pattern.back() != kDirectorySeparator) pattern += kDirectorySeparator;
  WIN32_FIND_DATAW entry{};
  const HANDLE found = FindFirstFileExW(system_path(pattern + "*").c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." and "..": when it holds nothing, nothing at all is found.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      listing.kind = Listing::Kind::kFolder;
    } else {
      listing.cause = error_of(error);
    }
    return listing;
  }
  // Closed when it goes out of scope: also when memory runs out while names are taken.
  const Search search{found};
  do {
    const auto* name = reinterpret_cast<const char16_t*>(entry.cFileName);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      const bool self_or_parent =
          name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
      if (!self_or_parent) ++listing.folders;
      continue;
    }
    listing.names.push_back(utf8_from_utf16(name, std::char_traits<char16_t>::length(name)));
    if (listing.names.size() % kEntriesPerQuestion == 0 && going && !going(listing.names.size())) {
      SetLastError(ERROR_NO_MORE_FILES);
      break;
    }
  } while (FindNextFileW(search.get(), &entry) != 0);
  const DWORD error = GetLastError();
  if (error == ERROR_NO_MORE_FILES) {
    listing.kind = Listing::Kind::kFolder;
  } else {
    listing.cause = error_of(error);
  }
  return listing;
}

NameLimits name_limits(const std::string& directory) {
  // Paths stay within the classic 260 characters, which every program that opens a mask
  // takes; names within the volume's own limit.
  NameLimits limits{255, MAX_PATH - 1};
  wchar_t root[MAX_PATH];
  DWORD longest_name = 0;
  if (GetVolumePathNameW(system_path(directory).c_str(), root, MAX_PATH) != 0 &&
      system_calls().volume_information(root, nullptr, 0, nullptr, &longest_name, nullptr, nullptr,
                                        0) != 0 &&
      longest_name > 0) {
    limits.name = longest_name;
  }
  return limits;
}

bool name_fits(const NameLimits& limits, const std::string& directory, const std::string& name) {
  const std::size_t name_units = wide(name).size();
  return name_units > 0 && name_units <= limits.name &&
         wide(directory).size() + name_units <= limits.path;
}

std::unique_ptr<NewFile> create_new_file(const std::string& directory, FileError* why,
                                         NewFileUse use) {
  handle_interruptions();
  // The object first: once the file exists, nothing may fail for want of memory. Without
  // the memory for it there is no new file either, and the caller is told so. Default-
  // initialised, not `()`: the 64 KiB buffer is written before it is read, and zeroing it
  // cost more than a sprite.
  std::unique_ptr<HandleNewFile> file{new HandleNewFile};
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    if (file->create(system_path(directory + random_name()), use)) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      if (why != nullptr) *why = error == ERROR_CANCELLED ? FileError::kOther : error_of(error);
      return nullptr;
    }
  }
  if (why != nullptr) *why = FileError::kOther;
  return nullptr;
}

}  // namespace kestrivel
