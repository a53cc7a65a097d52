// Helpers for tests that run the program (or its companions) as child processes.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Waits for the child; its exit code, or -1 when it did not exit normally.
inline int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program placed in `bin_dir` (a hard link, else a copy): it runs from its own folder, so the
// tree's "../HALBERN.INI" and "../data" are those beside bin_dir. The path of the placed program.
inline std::string program_in(const std::filesystem::path &bin_dir, const char *built) {
  std::filesystem::path to = bin_dir / "halbern";
  std::error_code ec;
  std::filesystem::create_directories(bin_dir, ec);
  std::filesystem::remove(to, ec);
  std::filesystem::create_hard_link(built, to, ec);
  if (ec) std::filesystem::copy_file(built, to, std::filesystem::copy_options::overwrite_existing, ec);
  return to.string();
}

// The whole file as text; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
