// Runs the online service double (tools/onlinesim) as a child process of a test: starts it
// with a scenario, learns its port from its first line of output, stops it at the end.
// Header-only, POSIX; link the CMake target onlinesim_runner.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(HB_ONLINESIM_SCRIPT) || !defined(HB_ONLINESIM_PYTHON)
#error "link the onlinesim_runner target to use onlinesim_runner.h"
#endif

extern char **environ;

class onlinesim_runner {
public:
    onlinesim_runner() = default;
    ~onlinesim_runner() { stop(); }
    onlinesim_runner(const onlinesim_runner &) = delete;
    onlinesim_runner &operator=(const onlinesim_runner &) = delete;

    // A fixture scenario of tests/tools/onlinesim/scenarios by file name.
    static std::string scenario_path(const std::string &name)
    {
        return std::string(HB_ONLINESIM_SCENARIOS) + "/" + name;
    }
    // The fixture key material (52 hex digits), and the cipher vector the client must
    // reproduce with it ("name=value" lines: key_id, plain, session_key, keystream16, cipher).
    static std::string fixture_key_file() { return HB_ONLINESIM_KEY_FILE; }
    static std::string fixture_vector_file() { return HB_ONLINESIM_VECTOR_FILE; }

    // Starts the service on 127.0.0.1 with the scenario (empty: the defaults) and the fixture
    // key; `record` (empty: none) receives one JSON line per exchange; `args` go to its
    // command line. False on failure, with error() telling why. The service's log lines are
    // copied to this process's stdout.
    bool start(const std::string &scenario, const std::string &record = {},
               const std::vector<std::string> &args = {}, int timeout_ms = 15000)
    {
        stop();
        error_.clear();
        record_ = record;
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return fail("pipe: " + std::string(std::strerror(errno)));
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return fail("pipe: " + std::string(std::strerror(errno)));
        }
        std::vector<std::string> argv_s = {HB_ONLINESIM_PYTHON, "-B", HB_ONLINESIM_SCRIPT,
                                           "--key-file", fixture_key_file(), "--watch-stdin"};
        if (!scenario.empty())
            argv_s.insert(argv_s.end(), {"--scenario", scenario});
        if (!record.empty())
            argv_s.insert(argv_s.end(), {"--record", record});
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return fail("cannot start " + argv_s[0] + ": " + std::strerror(rc));
        }
        pid_ = pid;
        in_fd_ = in[1];
        out_fd_ = out[0];

        // Read lines until the service names its port (or gives up with an error line).
        std::string pending;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                std::fprintf(stdout, "%s\n", line.c_str());
                const std::string mark = "onlinesim: listening on ";
                if (line.compare(0, mark.size(), mark) == 0) {
                    size_t colon = line.rfind(':');
                    port_ = std::atoi(line.c_str() + colon + 1);
                    std::fflush(stdout);
                    drain_ = std::thread([fd = out_fd_, rest = pending] { drain(fd, rest); });
                    return port_ > 0 || fail("bad port line: " + line);
                }
                error_ += line + "\n";
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return fail("no port line within " + std::to_string(timeout_ms) + " ms");
            pollfd p = {out_fd_, POLLIN, 0};
            int n = ::poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                continue;
            char buf[512];
            ssize_t got = ::read(out_fd_, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return fail("the service ended before naming its port");
            pending.append(buf, static_cast<size_t>(got));
        }
    }

    // Stops the service (end of input, then SIGTERM, then SIGKILL after 5 s); safe to repeat.
    void stop()
    {
        if (in_fd_ >= 0) {
            ::close(in_fd_);
            in_fd_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int i = 0; i < 500 && !gone; ++i) {
                pid_t r = ::waitpid(pid_, &status, WNOHANG);
                if (r == pid_ || (r < 0 && errno != EINTR))
                    gone = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!gone) {
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
            }
            pid_ = -1;
        }
        if (drain_.joinable())
            drain_.join();
        if (out_fd_ >= 0) {
            ::close(out_fd_);
            out_fd_ = -1;
        }
        port_ = 0;
    }

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string base_url() const { return "http://" + host_port(); }
    const std::string &error() const { return error_; }

    // The recorded exchanges so far, one JSON object per line, oldest first. Each is written
    // before its answer is sent, so a test that got an answer finds its line.
    std::vector<std::string> records() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }

    // The first string field `key` of a record line (JSON escapes undone; \u00XX gives the byte),
    // or empty when absent or not a string. Top-level fields come before nested ones.
    static std::string json_string(const std::string &line, const std::string &key)
    {
        size_t at = line.find("\"" + key + "\":\"");
        if (at == std::string::npos)
            return {};
        std::string out;
        for (size_t i = at + key.size() + 4; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"')
                return out;
            if (c != '\\' || i + 1 >= line.size()) {
                out += c;
                continue;
            }
            char e = line[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u':
                if (i + 4 < line.size()) {
                    long v = std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16);
                    out += v < 256 ? static_cast<char>(v) : '?';
                    i += 4;
                }
                break;
            default: out += e; break;
            }
        }
        return {};
    }

    // The first numeric field `key` of a record line, or `def` when absent or null.
    static long json_number(const std::string &line, const std::string &key, long def = -1)
    {
        size_t at = line.find("\"" + key + "\":");
        if (at == std::string::npos)
            return def;
        const char *p = line.c_str() + at + key.size() + 3;
        char *end = nullptr;
        long v = std::strtol(p, &end, 10);
        return end == p ? def : v;
    }

private:
    bool fail(const std::string &why)
    {
        error_ += why;
        stop();
        return false;
    }

    static void drain(int fd, std::string rest)
    {
        if (!rest.empty())
            std::fwrite(rest.data(), 1, rest.size(), stdout);
        char buf[1024];
        for (;;) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            std::fwrite(buf, 1, static_cast<size_t>(got), stdout);
            std::fflush(stdout);
        }
    }

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int port_ = 0;
    std::string record_;
    std::string error_;
    std::thread drain_;
};
