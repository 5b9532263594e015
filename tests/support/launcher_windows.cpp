// A Windows program that starts another with the words of its command line given byte for
// byte, for the end-to-end tests of the Windows build: the tests run it under another name
// (a setup program) and hand it game texts with bytes above 127, which Wine's own passing
// of arguments would read as UTF-8.
//   tazel_launch PROGRAM WORD0 WORD1...
// runs PROGRAM with the words, each written in hexadecimal (WORD0 is its position 0), on the
// same console streams, and ends with its exit status (125 when it cannot be started).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// An argument written so that the C library's parsing of a command line gives it back.
std::string quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string text = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      text.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      text.append(backslashes * 2 + 1, '\\');
    } else {
      text.append(backslashes, '\\');
    }
    text.push_back(argument[i]);
  }
  return text + "\"";
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tazel_launch PROGRAM WORD0 WORD1...\n");
    return 125;
  }
  // Position 0 is parsed without backslash escapes: only quotes around spaces.
  std::string first = from_hex(argv[2]);
  std::string line = first.find_first_of(" \t") == std::string::npos ? first : "\"" + first + "\"";
  for (int i = 3; i < argc; ++i) line += " " + quoted(from_hex(argv[i]));

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "tazel_launch: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
