// Standard output redirection with dup2 after a successful open.
#include "platform/os/stdout_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

bool os_redirect_stdout(const char *path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::fflush(stdout);
  bool ok = ::dup2(fd, STDOUT_FILENO) >= 0;
  ::close(fd);
  return ok;
}

#include <termios.h>

namespace {
speed_t baud_constant(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B19200;
  }
}
}  // namespace

bool os_redirect_stdout_serial(const char *path, int baud) {
  int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL;
    ::cfsetispeed(&t, baud_constant(baud));
    ::cfsetospeed(&t, baud_constant(baud));
    t.c_oflag |= OPOST | ONLCR;  // text mode: new lines as CR LF on the wire
    ::tcsetattr(fd, TCSANOW, &t);
  }
  std::fflush(stdout);
  bool ok = ::dup2(fd, STDOUT_FILENO) >= 0;
  ::close(fd);
  return ok;
}
