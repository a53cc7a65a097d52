// Serving the simulator on pseudo-terminals: one pair per line, the slave linked to a fixed path.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "tools/iobsim/iobsim_local.h"

namespace {

bool open_pair(int *master, int *slave, std::string *path, std::string *error) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
    if (m >= 0) close(m);
    if (error) *error = "no pseudo-terminal";
    return false;
  }
  *path = ptsname(m);
  // Holding the slave open keeps the master readable while the host reopens its end, and lets us
  // make the line raw before the host does (no echo of the boards' bytes).
  int s = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (s < 0) {
    close(m);
    if (error) *error = "cannot open " + *path;
    return false;
  }
  termios t{};
  tcgetattr(s, &t);
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  *master = m;
  *slave = s;
  return true;
}

bool link_path(const std::string &target, const std::string &link, std::string *error) {
  if (link.empty()) return true;
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(target, link, ec);
  if (ec) {
    if (error) *error = "cannot link " + link + ": " + ec.message();
    return false;
  }
  return true;
}

void write_all(int fd, const uint8_t *b, int n) {
  int done = 0;
  for (int tries = 0; done < n && tries < 200; ++tries) {
    ssize_t w = write(fd, b + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
}

void serve(iobsim *s) {
  uint8_t buf[4096];
  while (s->pty_run.load(std::memory_order_acquire)) {
    pollfd p[2];
    int n = 0;
    if (s->bus_master >= 0) p[n++] = {s->bus_master, POLLIN, 0};
    if (s->sensor_master >= 0) p[n++] = {s->sensor_master, POLLIN, 0};
    poll(p, static_cast<nfds_t>(n), 1);
    if (s->bus_master >= 0) {
      ssize_t r;
      while ((r = read(s->bus_master, buf, sizeof buf)) > 0) iobsim_bus_feed(s, buf, static_cast<int>(r));
      int k;
      while ((k = iobsim_bus_take(s, buf, sizeof buf)) > 0) write_all(s->bus_master, buf, k);
    }
    if (s->sensor_master >= 0) {
      ssize_t r;
      while ((r = read(s->sensor_master, buf, sizeof buf)) > 0) iobsim_sensor_feed(s, buf, static_cast<int>(r));
      int k;
      while ((k = iobsim_sensor_take(s, buf, sizeof buf)) > 0) write_all(s->sensor_master, buf, k);
    }
    iobsim_step(s);
  }
}

void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool iobsim_pty_start(iobsim *s, const std::string &bus_link, const std::string &sensor_link,
                      std::string *error) {
  if (s->pty_run.load()) return false;
  if (!bus_link.empty() || sensor_link.empty()) {
    if (!open_pair(&s->bus_master, &s->bus_slave, &s->bus_path, error)) return false;
    if (!link_path(s->bus_path, bus_link, error)) return false;
  }
  if (!sensor_link.empty() || bus_link.empty()) {
    if (!open_pair(&s->sensor_master, &s->sensor_slave, &s->sensor_path, error)) return false;
    if (!link_path(s->sensor_path, sensor_link, error)) return false;
  }
  s->bus_link = bus_link;
  s->sensor_link = sensor_link;
  s->pty_run.store(1, std::memory_order_release);
  s->pty_thread = std::thread(serve, s);
  return true;
}

void iobsim_pty_stop(iobsim *s) {
  if (!s->pty_run.exchange(0)) return;
  if (s->pty_thread.joinable()) s->pty_thread.join();
  close_fd(s->bus_master);
  close_fd(s->sensor_master);
  close_fd(s->bus_slave);
  close_fd(s->sensor_slave);
  std::error_code ec;
  if (!s->bus_link.empty()) std::filesystem::remove(s->bus_link, ec);
  if (!s->sensor_link.empty()) std::filesystem::remove(s->sensor_link, ec);
}

std::string iobsim_pty_bus_path(iobsim *s) { return s->bus_path; }
std::string iobsim_pty_sensor_path(iobsim *s) { return s->sensor_path; }
