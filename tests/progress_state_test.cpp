#include "app/progress_state.h"

#include "files/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrivel::test {
namespace {

using Phase = ProgressState::Phase;
using Taskbar = ProgressState::Taskbar;

// `name` in a folder, as the system spells paths.
std::string in_art(const char* name) { return std::string("art") + kDirectorySeparator + name; }

// The batch's own steps, as the batch's thread takes them.
void through_listing(ProgressState& state) {
  EXPECT_TRUE(state.listing(3));
  EXPECT_TRUE(state.next(0, 10, in_art("a_c.bmp")));
}
void finished(ProgressState& state) {
  through_listing(state);
  state.finish(10, 10, "Done: 10 of 10 got a mask.", false, 0);
}

// Every way to close the window (Esc, the close box, Alt+F4, WM_CLOSE, Stop or Close) in
// every phase: a stop while the batch runs, which the batch hears at its next step; once it
// is finished, Close, answered at once in the summary or as soon as the summary comes;
// never a second answer, and never an end of the batch that is not a stop. Each row closes
// the window once in its phase.
TEST(ProgressState, ClosingInEachPhase) {
  const struct {
    const char* phase;
    std::function<void(ProgressState&)> reach;
    Phase after;
    bool answered_at_once;
    bool batch_goes_on;  // what the batch's next step hears
  } rows[] = {
      {"listing", [](ProgressState& s) { s.listing(1); }, Phase::kStopping, false, false},
      {"converting", through_listing, Phase::kStopping, false, false},
      {"stopping",
       [](ProgressState& s) {
         through_listing(s);
         s.close_asked();
       },
       Phase::kStopping, false, false},
      {"finished", finished, Phase::kFinished, false, true},
      {"summary",
       [](ProgressState& s) {
         finished(s);
         s.summarise("text", true, "");
         s.to_summary();
       },
       Phase::kAnswered, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase);
    ProgressState state;
    row.reach(state);
    EXPECT_EQ(state.close_asked(), row.answered_at_once);
    EXPECT_EQ(state.phase(), row.after);
    if (row.after != Phase::kFinished && row.after != Phase::kAnswered) {
      EXPECT_EQ(state.next(1, 10, in_art("b_c.bmp")), row.batch_goes_on);
      EXPECT_FALSE(state.view().can_stop);
    }
    if (row.after == Phase::kFinished) {
      // The summary comes after the close: it is answered Close as it comes.
      state.summarise("text", true, "");
      EXPECT_TRUE(state.to_summary());
    }
    if (row.after == Phase::kFinished || row.after == Phase::kAnswered) {
      EXPECT_EQ(state.answer(), std::optional<bool>(false));
      EXPECT_FALSE(state.answered(true)) << "a second answer";
      EXPECT_FALSE(state.close_asked()) << "a second answer";
      EXPECT_EQ(state.answer(), std::optional<bool>(false));
    }
  }
}

// The summary's answers: Open folder, Close, or none where the window declined to become
// the summary (the batch then shows it as a message); only a window on screen is asked.
TEST(ProgressState, TheSummarysAnswer) {
  ProgressState hidden;
  finished(hidden);
  EXPECT_FALSE(hidden.show_now(5000)) << "shown after the batch finished";
  EXPECT_FALSE(hidden.summarise("text", true, "/p/kestrivel-batch-report.txt"));

  ProgressState open;
  through_listing(open);
  EXPECT_TRUE(open.show_now(1000));
  open.finish(10, 10, "Done: 10 of 10 got a mask.", false, 0);
  EXPECT_TRUE(open.summarise("Masks written: 9.", true, "/p/kestrivel-batch-report.txt"));
  EXPECT_EQ(open.summary(), "Masks written: 9.");
  EXPECT_TRUE(open.offer_folder());
  EXPECT_EQ(open.answer(), std::nullopt);
  EXPECT_FALSE(open.to_summary());
  EXPECT_EQ(open.answer(), std::nullopt) << "answered before the user did";
  EXPECT_TRUE(open.answered(true));
  EXPECT_EQ(open.answer(), std::optional<bool>(true));
  EXPECT_EQ(open.report(), "/p/kestrivel-batch-report.txt");

  ProgressState declined;
  finished(declined);
  declined.decline();
  EXPECT_EQ(declined.answer(), std::nullopt);
}

// The window shows itself once the batch has run for a second, and only once; a batch that
// finished first never shows it.
TEST(ProgressState, ShownOnceAfterASecond) {
  ProgressState state;
  state.listing(0);
  EXPECT_FALSE(state.show_now(999));
  EXPECT_FALSE(state.shown());
  EXPECT_TRUE(state.show_now(1000));
  EXPECT_TRUE(state.shown());
  EXPECT_FALSE(state.show_now(2000));
  EXPECT_TRUE(state.shown());
}

// What the window says in each phase, in its label (the file's name apart, which the
// window shortens to fit), its title (what the batch was given, so that two batches are
// told apart) and its bar, and what its taskbar button shows: the words never say more than
// the batch's report; red is only for a batch that failed, and yellow, a pause the user
// made, never shows.
TEST(ProgressState, WordsAndTaskbarInEachPhase) {
  const std::string held = "sprite_o8.bmp";
  const struct {
    const char* phase;
    std::function<void(ProgressState&)> reach;
    std::string label;
    std::string name;
    std::string title;
    int position;
    Taskbar taskbar;
    bool can_stop;
  } rows[] = {
      {"listing", [](ProgressState& s) { s.listing(42); }, "Listing the files: 42 so far", "",
       "sprites - KESTRIVEL", 0, Taskbar::kMoving, true},
      {"stopped while listing",
       [](ProgressState& s) {
         s.listing(42);
         s.close_asked();
       },
       "Stopping before any file is converted", "", "sprites - KESTRIVEL", 0, Taskbar::kMoving,
       false},
      {"converting",
       [](ProgressState& s) {
         s.listing(300);
         s.next(126, 300, in_art("rock_c.bmp"));
       },
       "126 of 300: %s", "rock_c.bmp", "42% complete - sprites - KESTRIVEL", 420, Taskbar::kCount,
       true},
      {"waiting for a held mask",
       [&](ProgressState& s) {
         s.next(1, 4, in_art("sprite_c.bmp"));
         s.waiting(&held);
       },
       "Waiting for %s, which another program has open", "sprite_o8.bmp",
       "25% complete - sprites - KESTRIVEL", 250, Taskbar::kCount, true},
      {"the wait over",
       [&](ProgressState& s) {
         s.next(1, 4, in_art("sprite_c.bmp"));
         s.waiting(&held);
         s.waiting(nullptr);
       },
       "1 of 4: %s", "sprite_c.bmp", "25% complete - sprites - KESTRIVEL", 250, Taskbar::kCount,
       true},
      {"stopping",
       [](ProgressState& s) {
         s.next(1, 4, in_art("sprite_c.bmp"));
         s.close_asked();
       },
       "Stopping after this file", "", "25% complete - sprites - KESTRIVEL", 250, Taskbar::kCount,
       false},
      {"stopping while waiting",
       [&](ProgressState& s) {
         s.next(1, 4, in_art("sprite_c.bmp"));
         s.waiting(&held);
         s.close_asked();
       },
       "Stopping after this file", "", "25% complete - sprites - KESTRIVEL", 250, Taskbar::kCount,
       false},
      {"finished",
       [](ProgressState& s) {
         s.next(3, 4, in_art("sprite_c.bmp"));
         s.finish(4, 4, "Done: 4 of 4 got a mask.", false, 0);
       },
       "Done: 4 of 4 got a mask.", "", "sprites - KESTRIVEL", 1000, Taskbar::kNone, false},
      {"stopped",
       [](ProgressState& s) {
         s.next(1, 4, in_art("sprite_c.bmp"));
         s.finish(1, 4, "Stopped after 1 of 4: the rest were left as they were.", false, 1);
       },
       "Stopped after 1 of 4: the rest were left as they were.", "", "sprites - KESTRIVEL", 250,
       Taskbar::kNone, false},
      {"memory ran out",
       [](ProgressState& s) {
         s.next(2, 4, in_art("sprite_c.bmp"));
         s.finish(2, 4, "Memory ran out after 2 of 4: the rest were not converted.", true, 1);
       },
       "Memory ran out after 2 of 4: the rest were not converted.", "", "sprites - KESTRIVEL", 500,
       Taskbar::kFailed, false},
      {"nothing found",
       [](ProgressState& s) {
         s.listing(0);
         s.finish(0, 0, "Done: 0 of 0 got a mask.", false, 0);
       },
       "Done: 0 of 0 got a mask.", "", "sprites - KESTRIVEL", 1000, Taskbar::kNone, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase);
    ProgressState state;
    state.titled("sprites");
    row.reach(state);
    const ProgressState::View view = state.view();
    EXPECT_EQ(view.label, row.label);
    EXPECT_EQ(view.name, row.name);
    EXPECT_EQ(view.title, row.title);
    EXPECT_EQ(view.position, row.position);
    EXPECT_EQ(view.taskbar, row.taskbar);
    EXPECT_EQ(view.can_stop, row.can_stop);
  }
  ProgressState untitled;
  untitled.listing(1);
  EXPECT_EQ(untitled.view().title, "KESTRIVEL");
}

// The end of the session in each phase, decided as every other event: the program ends
// with the batch's own exit code once the batch has finished (0 where every file got its
// mask, also at its summary), else 1, since not every file got one; no answer follows.
TEST(ProgressState, EndOfSessionInEachPhase) {
  const struct {
    const char* phase;
    std::function<void(ProgressState&)> reach;
    int exit_code;
  } rows[] = {
      {"listing", [](ProgressState& s) { s.listing(1); }, 1},
      {"converting", through_listing, 1},
      {"stopping",
       [](ProgressState& s) {
         through_listing(s);
         s.close_asked();
       },
       1},
      {"finished, every mask written", finished, 0},
      {"finished, a file without its mask",
       [](ProgressState& s) {
         through_listing(s);
         s.finish(10, 10, "Done: 9 of 10 got a mask.", false, 1);
       },
       1},
      {"the summary of a complete batch",
       [](ProgressState& s) {
         finished(s);
         s.summarise("text", true, "");
         s.to_summary();
       },
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase);
    ProgressState state;
    row.reach(state);
    EXPECT_EQ(state.end_session(), row.exit_code);
    EXPECT_EQ(state.answer(), std::nullopt);
    EXPECT_FALSE(state.answered(true));
  }
}

}  // namespace
}  // namespace kestrivel::test
