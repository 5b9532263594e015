/*
 * Opens the controlling side of a pseudo-terminal in the constructor and keeps the other side's
 * name, which the forked child opens by itself to make it its console.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tazel::testing {

PseudoTerminal::PseudoTerminal() {
  controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const char* name = ::ptsname(controller_);
  if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
  device_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (controller_ >= 0) ::close(controller_);
}

int PseudoTerminal::release() {
  int fd = controller_;
  // With -1 here the destructor leaves the descriptor to the caller.
  controller_ = -1;
  return fd;
}

int PseudoTerminal::attach_in_child() const {
  // The new session must come first: only a session leader without a controlling terminal can take
  // one with TIOCSCTTY.
  if (::setsid() < 0) return -1;
  int fd = ::open(device_.c_str(), O_RDWR);
  if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) return -1;
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return -1;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
  modes.c_lflag |= ICANON | ISIG;
  // Without output processing "\n" isn't turned into CR LF.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(fd, TCSANOW, &modes) != 0) return -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ::ioctl(fd, TIOCSWINSZ, &size);
  return fd;
}

}  // namespace tazel::testing
