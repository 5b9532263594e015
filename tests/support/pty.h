// A pseudo-terminal for tests that run the program as a person at a console would: the
// program's chosen standard streams are its terminal side, the test reads and types on the
// other.
#pragma once

#include <string>

namespace tazel::testing {

class PseudoTerminal {
 public:
  // Opens a terminal 80 columns wide that neither echoes what is typed nor changes what is
  // written (no CR added), but keeps line input and Ctrl-C.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // In the child after fork(): starts a session whose controlling terminal this is, so that
  // Ctrl-C typed on it interrupts the program. Returns the terminal side's descriptor, or -1.
  int attach_in_child() const;

  // Hands the test's side over to the caller, who closes it. Reading it ends with EIO once
  // every process has closed the terminal side.
  int release();

 private:
  int controller_ = -1;
  std::string device_;
};

}  // namespace tazel::testing
