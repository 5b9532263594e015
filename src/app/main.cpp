// The program's entry point.
#include <string>
#include <vector>

#include "app/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  return tazel::run_program(words);
}
