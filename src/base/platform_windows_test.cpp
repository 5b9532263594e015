// The Windows side of the platform layer, run under Wine: the registry, cmd.exe, the file
// system's names, and each step of a whole save (the temporary beside the file,
// FlushFileBuffers, MoveFileExA, LockFileEx).
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "base/platform.h"
#include "support/temp_dir.h"

namespace tazel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A key of its own under HKEY_LOCAL_MACHINE for one test, removed at its end.
class RegistryKey {
 public:
  // The process id in the name keeps two test runs at the same time from sharing a key.
  RegistryKey() : name_("Software\\Tazel tests\\" + std::to_string(GetCurrentProcessId())) {
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  ~RegistryKey() {
    // The handle is closed first, so that the key goes at once when it is deleted.
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, name_.c_str());
  }
  void set_default(const std::string& value, DWORD type = REG_SZ) {
    // The size counts the closing NUL, as the registry expects for strings. That is why a text of
    // 8191 characters takes 8192 bytes in the test below.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key_, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)));
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  HKEY key_ = nullptr;
};

TEST(WindowsRegistry, DefaultValuesAreReadAsStoredUpToTheBuffer) {
  RegistryKey key;
  EXPECT_EQ(std::nullopt, registry_default_value(key.name()));  // no default value yet
  key.set_default("C:\\Games\\BGII - SoA\\");
  EXPECT_EQ("C:\\Games\\BGII - SoA\\", registry_default_value(key.name()));
  // GAMES need not be set: the name between the percent signs has to come back unexpanded.
  key.set_default("%GAMES%\\BG", REG_EXPAND_SZ);
  EXPECT_EQ("%GAMES%\\BG", registry_default_value(key.name()));
  // 8192 bytes hold a value of 8191 and its NUL; a longer one is not read.
  key.set_default(std::string(8191, 'x'));
  EXPECT_EQ(std::string(8191, 'x'), registry_default_value(key.name()));
  // With its NUL this takes 8193 bytes, one more than the buffer has.
  key.set_default(std::string(8192, 'x'));
  EXPECT_EQ(std::nullopt, registry_default_value(key.name()));
  // A missing key and a key without a default value give the same answer.
  EXPECT_EQ(std::nullopt, registry_default_value(key.name() + "\\missing"));
}

TEST(WindowsCommands, CmdRunsTheLineWithItsSlashesTurnedToBackslashes) {
  TempDir dir;
  // The command uses relative paths, which cmd.exe resolves against the current folder that it
  // inherits.
  testing::ScopedCwd cwd(dir.path());
  write_file(dir.file("mymod/readme.txt"), "read me");
  // cmd.exe takes "/readme.txt" for a switch: the line works only as converted.
  EXPECT_EQ("copy mymod\\readme.txt copied.txt",
            interpreter_command_line("copy mymod/readme.txt copied.txt"));
  // Sending the output to nul keeps the message of copy out of the test's output; the status alone
  // tells of success.
  EXPECT_EQ(0, run_command(interpreter_command_line("copy mymod/readme.txt copied.txt > nul")));
  EXPECT_EQ("read me", read_file(dir.file("copied.txt")));
  // A status other than 0 comes back as a number and throws nothing.
  EXPECT_EQ(7, run_command("exit 7"));
  EXPECT_EQ("notepad readme.txt", view_command("VIEW readme.txt"));
}

TEST(WindowsNames, FilesThatWindowsCannotHoldAreReserved) {
  for (const char* name : {"A*B.DLG", "A?.ITM", "X<Y", "Q\"", "P|Q", "END.", "END ", "CON",
                           "con.tlk", "NUL.DLG", "AUX", "PRN.2DA", "COM1", "lpt9.bcs"})
    EXPECT_TRUE(is_reserved_file_name(name)) << name;
  // Near misses of the rules above: a longer word than CON, digits outside 1 to 9, two digits
  // where one is allowed, and LPT without a digit.
  for (const char* name : {"SW1H01.ITM", "CONSOLE.DLG", "COM0", "COM10", "LPT", "A.B.C", "#X!"})
    EXPECT_FALSE(is_reserved_file_name(name)) << name;
}

TEST(WindowsPaths, DriveLettersAndBackslashesAreAbsolute) {
  for (const char* path : {"C:/Games", "c:\\Games", "/Games", "\\Games", "//server/share/x"})
    EXPECT_TRUE(is_absolute_path(path)) << path;
  // "C:Games" has a drive but no separator after it, so it still depends on that drive's current
  // folder.
  for (const char* path : {"C:Games", "Games\\BG", "./x", ""})
    EXPECT_FALSE(is_absolute_path(path)) << path;
  EXPECT_EQ(3u, root_length("C:/Games/BG"));
  // "//server/" is 9 characters and "share/" is 6; the slash after the share belongs to the root.
  EXPECT_EQ(15u, root_length("//server/share/x/y"));
  EXPECT_EQ(1u, root_length("/x"));
  std::string absolute;
  // Neither folder has to exist, since the path is resolved as text. The last backslash goes as
  // well.
  ASSERT_EQ(0, absolute_path("C:\\Games\\BG\\..\\BG2\\", absolute));
  EXPECT_EQ("C:/Games/BG2", absolute);
}

TEST(WindowsPaths, SpellingOnDiskIsTheFileSystemsAnswer) {
  TempDir dir;
  write_file(dir.file("Override/Sword.itm"), "x");
  const std::string root = dir.path().generic_string();
  EXPECT_TRUE(exists_as_spelled(root + "/Override/Sword.itm"));
  EXPECT_FALSE(exists_as_spelled(root + "/Override/SWORD.ITM"));  // found, but spelled otherwise
  EXPECT_FALSE(exists_as_spelled(root + "/Override/missing"));
  // "." has no spelling of its own on disk, so existing is enough.
  EXPECT_TRUE(exists_as_spelled(root + "/Override/."));
  FileStatus status;
  EXPECT_EQ(0, file_status(root + "/OVERRIDE/SWORD.ITM", status));  // the system ignores case
  EXPECT_EQ(FileKind::Regular, status.kind);
  EXPECT_EQ(1, status.size);
  // Here the folder is missing and not just the file; the system has a separate code for that, and
  // both become ENOENT.
  EXPECT_EQ(ENOENT, file_status(root + "/none/x", status));
  std::vector<std::string> names;
  ASSERT_EQ(0, directory_entries(root + "/Override", names));
  // The order in which the system lists a folder is not promised, so the names are sorted before
  // they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{".", "..", "Sword.itm"}), names);
  EXPECT_EQ(ENOENT, directory_entries(root + "/none", names));
}

TEST(WindowsSaves, TheTemporaryIsNewBesideTheFileAndCanGoWhileOpen) {
  TempDir dir;
  // The stem holds the folder too, which puts the temporary on the same volume as the file it will
  // replace.
  const std::string stem = dir.path().generic_string() + "/.dialog.tlk.tazel-1-";
  std::string first, second;
  int a = -1, b = -1;
  ASSERT_EQ(0, create_unique_file(stem, first, a));
  ASSERT_EQ(0, create_unique_file(stem, second, b));
  EXPECT_NE(first, second);
  // Six random characters are added to the stem and nothing else.
  EXPECT_EQ(stem.size() + 6, first.size());
  EXPECT_EQ(0, first.compare(0, stem.size(), stem));
  // Opened to be shared for deletion: an interrupt removes a temporary still being written.
  EXPECT_EQ(0, write_descriptor(a, "bytes"));
  // Deleted while `a` is still open; the name must be gone at the latest when that last handle
  // closes.
  EXPECT_EQ(0, delete_file(first));
  EXPECT_EQ(0, close_descriptor(a));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(0, close_descriptor(b));
  // The folder "none" does not exist. The real reason has to come back, not the EEXIST that stands
  // for a hundred taken names.
  EXPECT_EQ(ENOENT, create_unique_file(dir.file("none/.x.tazel-1-"), first, a));
}

TEST(WindowsSaves, DescriptorsWriteTheBytesAsTheyAreAndFlushThemToTheDisk) {
  TempDir dir;
  int fd = -1;
  ASSERT_EQ(0, open_descriptor(dir.file("out.tlk"), FileOpen::CreateOrTruncate, fd));
  // The length is given because the text ends in a NUL, at which a plain literal would be cut. The
  // LF shows that no CR is added, and the NUL that it is written like any other byte.
  EXPECT_EQ(0, write_descriptor(fd, std::string("a\nb\0", 4)));
  EXPECT_EQ(0, sync_descriptor(fd));
  EXPECT_EQ(0, close_descriptor(fd));
  EXPECT_EQ(std::string("a\nb\0", 4), read_file(dir.file("out.tlk")));  // no text mode
  // The file already holds 4 bytes; "c" must come after them although the file was opened anew.
  ASSERT_EQ(0, open_descriptor(dir.file("out.tlk"), FileOpen::CreateOrAppend, fd));
  EXPECT_EQ(0, write_descriptor(fd, "c"));
  EXPECT_EQ(0, close_descriptor(fd));
  EXPECT_EQ(std::string("a\nb\0c", 5), read_file(dir.file("out.tlk")));
  // Truncate never creates a file, unlike the two ways of opening used above.
  EXPECT_EQ(ENOENT, open_descriptor(dir.file("missing"), FileOpen::Truncate, fd));
  // The system itself only says that access is denied; the attributes of the path turn that into
  // EISDIR.
  EXPECT_EQ(EISDIR, open_descriptor(dir.path().string(), FileOpen::CreateOrTruncate, fd));
}

TEST(WindowsSaves, MoveFileExReplacesTheFileOrLeavesItAsItWas) {
  TempDir dir;
  write_file(dir.file("dialog.tlk"), "old");
  write_file(dir.file(".new"), "new");
  EXPECT_EQ(0, replace_file(dir.file(".new"), dir.file("dialog.tlk")));
  EXPECT_EQ("new", read_file(dir.file("dialog.tlk")));
  EXPECT_FALSE(std::filesystem::exists(dir.file(".new")));
  // A folder in the way, and a file that another program holds without sharing it.
  write_file(dir.file(".newer"), "newer");
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(EISDIR, replace_file(dir.file(".newer"), dir.file("folder")));
  // Shared for reading only, as other programs often do, so the system refuses to put another file
  // in its place.
  HANDLE held = CreateFileA(dir.file("dialog.tlk").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(EACCES, replace_file(dir.file(".newer"), dir.file("dialog.tlk")));
  CloseHandle(held);
  // A failed replacement must leave both files whole: the old one under its name, and the new one
  // ready for another try.
  EXPECT_EQ("new", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("newer", read_file(dir.file(".newer")));
  // The old file's second name, kept to roll back to, stays when the first is replaced.
  ASSERT_EQ(0, link_file(dir.file("dialog.tlk"), dir.file(".old")));
  EXPECT_TRUE(same_file(dir.file("dialog.tlk"), dir.file(".old")));
  EXPECT_EQ(0, replace_file(dir.file(".newer"), dir.file("dialog.tlk")));
  // The replacement gave the first name to another file, while the old contents live on under
  // ".old".
  EXPECT_FALSE(same_file(dir.file("dialog.tlk"), dir.file(".old")));
  EXPECT_EQ("new", read_file(dir.file(".old")));
}

TEST(WindowsLock, LockFileExKeepsOutEveryOtherHolderUntilItsHandleCloses) {
  TempDir dir;
  const std::string lock = dir.file("tazel.lock");
  int first = -1, second = -1;
  ASSERT_EQ(0, open_descriptor(lock, FileOpen::Lock, first));
  // Opening the lock file twice must work; it is the lock that keeps others out, not the way the
  // file is opened.
  ASSERT_EQ(0, open_descriptor(lock, FileOpen::Lock, second));
  EXPECT_EQ(0, lock_descriptor(first));
  // The lock belongs to the handle and not to the process, so two descriptors in one process are
  // enough to show the conflict. The call returns at once and does not wait.
  EXPECT_EQ(EWOULDBLOCK, lock_descriptor(second));
  EXPECT_EQ(0, close_descriptor(first));
  // Closing the first descriptor was enough to free the lock; there is no separate unlocking.
  EXPECT_EQ(0, lock_descriptor(second));
  EXPECT_EQ(0, close_descriptor(second));
}

TEST(WindowsFiles, ReadOnlyAttributeIsTheWriteProtection) {
  TempDir dir;
  const std::string name = dir.file("ro.itm");
  write_file(name, "x");
  // Set through the system directly, so that the test does not rest on the layer it checks.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY);
  FileStatus status;
  ASSERT_EQ(0, file_status(name, status));
  EXPECT_EQ(0444u, status.permissions);
  EXPECT_EQ(EACCES, check_writable(name));
  EXPECT_EQ(0, allow_owner_write(name));
  // The same check as before allow_owner_write, now with the opposite answer: clearing the
  // attribute was all that was needed.
  EXPECT_EQ(0, check_writable(name));
  EXPECT_EQ(0u, GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ENOENT, check_writable(dir.file("missing")));
}

TEST(WindowsProcesses, RunningAndEndedProcessesAreToldApart) {
  EXPECT_TRUE(process_is_running(current_process_id()));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::string line = "cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &child));
  // Without the wait the child might still be running when it is asked about.
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  // Both handles are closed so that this test does not itself keep the ended process known to the
  // system. Found ended or not found at all, it must count as not running.
  CloseHandle(child.hProcess);
  EXPECT_FALSE(process_is_running(static_cast<int>(child.dwProcessId)));
}

void spin_forever() {
  // Volatile makes each step a real access, so the compiler cannot drop the endless loop and
  // processor time is really spent.
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}

void end_with_message() {
  // Written straight to the descriptor, because end_process_now does not flush the C library's
  // buffers.
  write_unbuffered(2, "out of time\n");
  end_process_now(1);
}

TEST(WindowsAlarm, TheWatchdogEndsAProcessThatSpendsTooMuchProcessorTime) {
  const double start = processor_seconds();
  // The statement runs in a process of its own, so the watchdog that fires there leaves this
  // test's process and its alarm alone.
  EXPECT_EXIT(
      {
        set_processor_time_alarm(1000000, end_with_message);
        spin_forever();
      },
      ::testing::ExitedWithCode(1), "out of time");
  // Armed and disarmed around short work, it never fires, and tells what was left.
  for (int i = 0; i < 1000; ++i) {
    set_processor_time_alarm(1000000, end_with_message);
    // Disarming returns the rest of the second just armed: more than 0, as almost nothing was
    // used, and never above the full amount.
    const long long left = set_processor_time_alarm(0, end_with_message);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 1000000);
  }
  // The loop ended disarmed, so there is nothing left to tell.
  EXPECT_EQ(0, set_processor_time_alarm(0, end_with_message));
  EXPECT_GE(processor_seconds(), start);
}

}  // namespace
}  // namespace tazel
