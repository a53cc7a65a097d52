// Serial ports over termios: port map, raw line settings, non-blocking reads, DTR and break.
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <strings.h>

#include "platform/os/settings.h"

struct os_serial {
  int fd = -1;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
};

namespace {

int com_index(const char *name) {
  if (!name || strncasecmp(name, "COM", 3) != 0) return 0;
  if (name[3] >= '1' && name[3] <= '4' && name[4] == 0) return name[3] - '0';
  return 0;
}

speed_t speed_of(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

// The devices this process holds open: TIOCEXCL does not keep out a process that may override
// it (root), nor this process itself, so a second open of a held device is refused here.
std::mutex g_held_lock;
std::set<std::pair<dev_t, ino_t>> g_held;

// Errors that mean "this device has no such line" (pseudo-terminals, some adapters).
bool no_modem_lines(int err) { return err == ENOTTY || err == EINVAL; }

}  // namespace

std::string os_serial_device_path(const char *com_name) {
  if (!com_name || !*com_name) return {};
  int n = com_index(com_name);
  if (n == 0) return com_name;
  char key[8] = "HB_COM0";
  key[6] = static_cast<char>('0' + n);
  char def[16] = "/dev/ttyS0";
  def[9] = static_cast<char>('0' + n - 1);
  return os_setting_str(key, def);
}

os_serial *os_serial_open(const char *com_name) {
  std::string path = os_serial_device_path(com_name);
  if (path.empty()) return nullptr;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (!isatty(fd) || fstat(fd, &st) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(g_held_lock);
    if (!g_held.insert({st.st_rdev, st.st_ino}).second) {
      ::close(fd);  // held by this process already; the holder keeps its exclusive mode
      return nullptr;
    }
  }
  auto *s = new os_serial;
  s->fd = fd;
  s->path = path;
  s->dev = st.st_rdev;
  s->ino = st.st_ino;
  return s;
}

bool os_serial_set_line(os_serial *s, int baud, int data_bits, int parity, int stop_bits) {
  if (!s) return false;
  speed_t sp = speed_of(baud);
  if (!sp || data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 ||
      (stop_bits != 1 && stop_bits != 2))
    return false;
  termios t{};
  if (tcgetattr(s->fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[data_bits - 5];
  if (parity != kParityNone) t.c_cflag |= PARENB | (parity == kParityOdd ? PARODD : 0);
  if (stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 0;  // reads return at once with what is there
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, sp) != 0 || cfsetospeed(&t, sp) != 0) return false;
  return tcsetattr(s->fd, TCSANOW, &t) == 0;
}

bool os_serial_set_dtr(os_serial *s, bool on) {
  if (!s) return false;
  int bits = TIOCM_DTR;
  if (ioctl(s->fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  return no_modem_lines(errno);
}

bool os_serial_set_break(os_serial *s, bool on) {
  if (!s) return false;
  if (ioctl(s->fd, on ? TIOCSBRK : TIOCCBRK) == 0) return true;
  return no_modem_lines(errno);
}

int os_serial_read(os_serial *s, uint8_t *buf, int max) {
  if (!s || max < 0) return -1;
  if (max == 0) return 0;
  for (;;) {
    ssize_t n = ::read(s->fd, buf, static_cast<size_t>(max));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // A pseudo-terminal whose far end is not open reads as EIO: nothing waiting.
    if (errno == EIO) return 0;
    return -1;
  }
}

bool os_serial_wait_readable(os_serial *s, int timeout_ms) {
  if (!s) return false;
  pollfd p{s->fd, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  return r > 0 && (p.revents & POLLIN);
}

int os_serial_write(os_serial *s, const uint8_t *buf, int len) {
  if (!s || len < 0) return -1;
  int done = 0;
  int stalls = 0;
  while (done < len) {
    ssize_t n = ::write(s->fd, buf + done, static_cast<size_t>(len - done));
    if (n > 0) {
      done += static_cast<int>(n);
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done ? done : -1;
    // Output buffer full: wait a little for the device to drain, give up after about 200 ms.
    pollfd p{s->fd, POLLOUT, 0};
    if (::poll(&p, 1, 20) <= 0 && ++stalls > 10) break;
  }
  return done;
}

bool os_serial_flush(os_serial *s) {
  if (!s) return false;
  while (tcdrain(s->fd) != 0)
    if (errno != EINTR) return false;
  return tcflush(s->fd, TCIFLUSH) == 0;
}

const char *os_serial_path(const os_serial *s) { return s ? s->path.c_str() : ""; }

void os_serial_close(os_serial *s) {
  if (!s) return;
  {
    std::lock_guard<std::mutex> hold(g_held_lock);
    g_held.erase({s->dev, s->ino});
  }
  ::close(s->fd);
  delete s;
}
