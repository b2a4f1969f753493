// What the tests share: a temporary directory, files read and written whole,
// the records of a file, and a child process run with its standard streams on
// pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace talpo::test {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it (read-only entries included).
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "talpo-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path file(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lines of bytes, each without its CR LF; a last line without one is
// marked "<no CR LF>".
inline std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A child process: its program and arguments, where it runs, what it reads.
struct Child {
    enum class Output { pipe, file, closed, full };

    std::vector<std::string> argv;
    fs::path dir;
    // Written whole on a pipe, then the pipe closed; without it standard
    // input is a pipe that stays open and silent.
    std::optional<std::string> input;
    Output output = Output::pipe;  // file: "stdout" in dir, read back after the run
    fs::path output_to;            // if given, standard output opened on it for writing, in place of output
    std::vector<std::pair<std::string, std::string>> env;
    bool new_session = false;       // no controlling terminal
    bool error_terminal = false;    // standard error on a pseudo-terminal, its screen read back as err
    // Sent once the child writes '!' on standard error, and again every 20 ms
    // until it ends.
    int signal_after_mark = 0;
    std::chrono::seconds timeout{60};
};

struct ChildResult {
    std::string out, err;
    int status = -1;       // exit status; -1 when a signal ended it
    int end_signal = 0;    // the signal that ended it
    bool timed_out = false;
};

// A child that has been started and not yet waited for.
struct Started {
    pid_t pid = -1;
    int out = -1, err = -1, in = -1;
    Child::Output output = Child::Output::pipe;
    std::string out_file;
    int signal_after_mark = 0;
    std::chrono::seconds timeout{60};
};

inline Started start(const Child& c) {
    int in[2], o[2], e[2];
    Started s;
    if (pipe(in) != 0 || pipe(o) != 0 || pipe(e) != 0) return s;
    if (c.error_terminal) {
        ::close(e[0]);
        ::close(e[1]);
        if (openpty(&e[0], &e[1], nullptr, nullptr, nullptr) != 0) return s;
    }
    s.out_file = (c.dir / "stdout").string();
    s.output = c.output;
    s.signal_after_mark = c.signal_after_mark;
    s.timeout = c.timeout;
    const pid_t pid = fork();
    if (pid == 0) {
        if (c.new_session) setsid();
        dup2(in[0], 0);
        dup2(e[1], 2);
        switch (c.output) {
        case Child::Output::pipe: dup2(o[1], 1); break;
        case Child::Output::file: {
            const int fd = ::open(s.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            ::close(fd);
            break;
        }
        case Child::Output::closed: ::close(1); break;
        case Child::Output::full: {
            const int fd = ::open("/dev/full", O_WRONLY);
            dup2(fd, 1);
            ::close(fd);
            break;
        }
        }
        if (!c.output_to.empty()) {
            const int fd = ::open(c.output_to.c_str(), O_WRONLY);
            dup2(fd, 1);
            ::close(fd);
        }
        for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]}) ::close(fd);
        for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
        if (chdir(c.dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    s.pid = pid;
    ::close(in[0]);
    ::close(o[1]);
    ::close(e[1]);
    s.in = in[1];
    s.out = o[0];
    s.err = e[0];
    if (c.input) {
        // Given before the child reads anything; a child that has gone takes less.
        signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < c.input->size()) {
            const ssize_t n = write(s.in, c.input->data() + done, c.input->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(s.in);
        s.in = -1;
    }
    return s;
}

// Reads the child's output until it has ended, and waits for it.
inline ChildResult finish(Started& s) {
    ChildResult r;
    if (s.pid < 0) return r;
    const auto begun = std::chrono::steady_clock::now();
    pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        const bool marked = s.signal_after_mark != 0 && r.err.find('!') != std::string::npos;
        const int ready = poll(fds, 2, marked ? 20 : 200);
        if (marked) kill(s.pid, s.signal_after_mark);
        if (std::chrono::steady_clock::now() - begun > s.timeout) {
            r.timed_out = true;
            kill(s.pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int ws = 0;
    waitpid(s.pid, &ws, 0);
    if (s.in >= 0) ::close(s.in);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.end_signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    if (s.output == Child::Output::file) r.out = slurp(s.out_file);
    s.pid = -1;
    return r;
}

inline ChildResult run(const Child& c) {
    Started s = start(c);
    return finish(s);
}

}  // namespace talpo::test
