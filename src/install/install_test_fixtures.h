// Shared by the installer's unit tests: a small game in a fresh working directory, a run
// context on it, and the capture of what an action prints on the console and in the log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "base/error.h"
#include "base/messages.h"
#include "base/paths.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "game/settings.h"
#include "install/patches.h"
#include "install/run_context.h"
#include "lang/parse.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::fixtures {

// What one action printed.
struct Printed {
  std::string console;  // standard output: the log_and_print messages
  std::string log;      // everything written to the log meanwhile, CR LF read back as LF
  std::string error;    // the description of the failure, empty when it succeeded
};

// Runs `step`, catching its failure, with the console captured.
template <typename Step>
Printed capture_console(Step&& step) {
  Printed printed;
  ::testing::internal::CaptureStdout();
  try {
    step();
  } catch (const std::exception& e) {
    printed.error = describe_exception(e);
  }
  printed.console = ::testing::internal::GetCapturedStdout();
  return printed;
}

inline TpPredicatePtr predicate(decltype(TpPredicate::value) value) {
  return std::make_shared<const TpPredicate>(TpPredicate{std::move(value)});
}

inline LocalString local(const std::string& text) {
  return LocalString{text, "", text, ""};
}

// The buffer after the patches of `source` (a patch file's text), or "error: " and the
// message they fail with.
inline std::string run_patch_text(RunContext& context, const std::string& source,
                                  const std::string& buffer) {
  PatchTarget target{buffer, static_cast<std::int64_t>(buffer.size()), true};
  try {
    for (const TpPatch& patch : parse_tpp("t.tpp", source).patches)
      run_patch(context, target, patch);
  } catch (const Failure& failure) {
    return "error: " + failure.message();
  }
  return target.buffer;
}

// The text of a variable of the run, or "(unset)".
inline std::string variable_text(const RunContext& context, const std::string& name) {
  const Value* value = context.script->environment.find(name);
  return value ? value->text() : "(unset)";
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_directory_listings();
    set_log(log_dir.file("test.log"));
  }
  void TearDown() override {
    reset_messages();
    forget_directory_listings();
  }

  // Writes the game into the working directory and loads it; new strings follow its table.
  void load(const testing::TestGame& test_game) {
    test_game.write_to(dir.path().string());
    LoaderSettings settings;
    settings.game_dirs = {"."};
    game = load_game(settings);
  }

  // Writes a file behind the program's back, so its cached listings are dropped.
  void write(const std::string& relative, const std::string& bytes) {
    testing::write_file(dir.file(relative), bytes);
    forget_directory_listings();
  }
  std::string read(const std::string& relative) { return testing::read_file(dir.file(relative)); }
  bool exists(const std::string& relative) { return std::filesystem::exists(dir.file(relative)); }
  // The names in a directory, as spelled on disk.
  std::set<std::string> names_in(const std::string& relative) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(relative)))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Runs `step` as capture_console does, and reads back what it logged meanwhile.
  template <typename Step>
  Printed capture(Step&& step) {
    const std::size_t logged_before = logged().size();
    Printed printed = capture_console(step);
    printed.log = logged().substr(logged_before);
    return printed;
  }

  testing::TempDir log_dir;
  testing::TempDir dir;
  testing::ScopedCwd cwd{dir.path()};
  // A run of test.tp2 (`tp`) on the game, its changes going through `changes`.
  RunContext context_with(ComponentTransaction& changes) {
    return RunContext{.game = game,
                      .translations = translations,
                      .installer = installer,
                      .transaction = changes,
                      .tp2_file = "test.tp2",
                      .tp = &tp};
  }

  Game game;
  Translations translations;
  InstallerState installer;
  ComponentTransaction transaction;
  TpFile tp;
  RunContext context = context_with(transaction);

 private:
  std::string logged() {
    log_channel()->flush();
    std::string log = testing::read_file(log_dir.file("test.log"));
    std::string text;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
      text.push_back(log[i]);
    }
    return text;
  }
};

}  // namespace tazel::fixtures
