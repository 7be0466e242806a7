// The batch's progress window on Windows, in the process of the test: what it does when
// memory runs out on its own thread. (Its look and its answers to the user and to the
// system are tested end to end, in windows_progress_test.sh.)
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/progress.h"

namespace {

// While set, every allocation on a thread other than the test's own fails, as when memory
// runs out: the window's thread then has none.
std::atomic<bool> starved{false};
const DWORD test_thread = GetCurrentThreadId();  // made before main, on the test's thread

void* allocate(std::size_t size) {
  if (starved && GetCurrentThreadId() != test_thread) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

HWND visible_window() {
  const HWND window = FindWindowW(L"KestrivelProgress", nullptr);
  return window != nullptr && IsWindowVisible(window) != 0 ? window : nullptr;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

namespace kestrivel {
namespace {

// Memory runs out on the window's thread while it draws the batch's count, and again when
// it draws the final count: nothing thrown leaves its window procedure (which would end
// the process and leave the file being written, or the thread and its window), the window
// stays and answers, the batch goes on, and its finish returns.
TEST(ProgressWindow, MemoryRunningOutOnItsThreadLeavesTheBatchGoingOn) {
  {
    const Progress progress = system_progress();
    EXPECT_TRUE(progress.listing(0));  // the batch's first sign of work starts the window
    for (int tries = 0; tries < 3000 && FindWindowW(L"KestrivelProgress", nullptr) == nullptr;
         ++tries) {
      Sleep(10);
    }
    ASSERT_NE(FindWindowW(L"KestrivelProgress", nullptr), nullptr) << "the window was not made";
    starved = true;
    // Shown once the batch has run for a second, then drawn on every tick of its timer.
    std::size_t done = 0;
    for (int tries = 0; tries < 3000 && visible_window() == nullptr; ++tries, ++done) {
      EXPECT_TRUE(progress.next(done, 100000, "sprite_c.bmp"));
      Sleep(10);
    }
    const bool shown = visible_window() != nullptr;
    for (int ticks = 0; ticks < 20; ++ticks, ++done) {
      EXPECT_TRUE(progress.next(done, 100000, "sprite_c.bmp"));
      Sleep(10);
    }
    // The window is still there, and answers within what Windows allows before it calls a
    // window "Not Responding".
    const HWND window = visible_window();
    DWORD_PTR result = 0;
    const bool answers =
        window != nullptr &&
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    progress.finish(done, 100000, "Stopped after this.", false, 1);
    starved = false;
    EXPECT_TRUE(shown) << "the window was not shown";
    EXPECT_TRUE(answers) << "the window is gone, or does not answer";
  }
  EXPECT_EQ(FindWindowW(L"KestrivelProgress", nullptr), nullptr) << "the window outlived its batch";
}

}  // namespace
}  // namespace kestrivel
