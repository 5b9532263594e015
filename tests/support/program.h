// The program the end-to-end tests run: the built tazel, or the Windows build started
// through a wrapper command under Wine, and what follows from which it is.
#pragma once

#include <string>

namespace tazel::testing {

// The path of the built program, as it names itself in what it prints.
std::string tazel_path();

// Whether the program under test is the Windows build, started through a wrapper command
// under Wine: TAZEL_TEST_PROGRAM names tazel.exe, TAZEL_TEST_WRAPPER the wrapper (wine64)
// and TAZEL_TEST_LAUNCHER the launcher that gives it another name or arguments with bytes
// above 127 (support/launcher_windows.cpp), as scripts/windows.sh sets them. What it prints on
// the console is then read with its CR LF line ends as LF. Tests of what only the Linux build
// has (the fault library, terminals, another user, folders that take no file) skip
// themselves there.
bool testing_windows_program();

// The Windows build and how it is started; empty when the tests run the Linux build.
struct WindowsProgram {
  std::string program;
  std::string wrapper;
  std::string launcher;
};
const WindowsProgram& windows_program();

// The name Wine gives a file of this system: its drive Z: is the root folder.
std::string wine_name(const std::string& path);

// An absolute path of this system as the program under test writes it when it makes a path
// absolute itself: unchanged for the Linux build; with Wine's drive before it for the
// Windows one ("Z:/tmp/x", with "/" between the components).
std::string absolute_as_shown(const std::string& path);

// What `echo WORDS >> FILE` adds to FILE through the program's command interpreter:
// "WORDS\n" from /bin/sh; cmd.exe, the interpreter of tazel.exe and of the unit tests built
// for Windows, keeps the blank before ">>" and ends the line with CR LF.
std::string echoed(const std::string& words);

}  // namespace tazel::testing
