// Whole-program speed on a large table written to disk (TALPO.OUT under the
// build folder), the file removed before every run: the program on every
// processor it may use and on the first two of them, on one thread
// (TALPO_THREADS=1), the naive version of the same work, and the two I/O
// ceilings (the same number of bytes in 16 KiB writes, and in the channel's
// own pattern: the first record alone with the cut, then 16384-byte writes);
// then --check of the table just made against making it. Every run starts
// with nothing dirty in the page cache. Both tables, five rounds, each round
// every command once in turn, so that the ratios are taken within a round;
// the medians of the times and of the ratios are printed.
//
// TALPO_BENCH_POINTS sets the point count (default ten million),
// TALPO_BENCH_ROUNDS the rounds (default five).
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path run_dir = TALPO_BENCH_DIR;

struct Command {
    std::string name;
    std::vector<std::string> argv;
    const char* threads = nullptr;  // TALPO_THREADS, or none
    bool two_cores = false;
    bool keeps_file = false;  // reads the table made before it instead of making one
};

// Runs one command in run_dir with the answers on a pipe; wall seconds.
double run_once(const Command& c, const std::string& answers) {
    if (!c.keeps_file) fs::remove(run_dir / "TALPO.OUT");
    // What earlier runs left dirty is written out first: otherwise its
    // writeback lands in whichever run comes next.
    sync();
    int in[2];
    if (pipe(in) != 0) std::abort();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (chdir(run_dir.c_str()) != 0) _exit(126);
        if (c.threads) setenv("TALPO_THREADS", c.threads, 1);
        if (c.two_cores) {
            // The first two processors this process may use.
            cpu_set_t all, two;
            CPU_ZERO(&two);
            if (sched_getaffinity(0, sizeof all, &all) != 0) _exit(125);
            int taken = 0;
            for (int k = 0; k < CPU_SETSIZE && taken < 2; ++k)
                if (CPU_ISSET(k, &all)) CPU_SET(k, &two), ++taken;
            if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(125);
        }
        std::vector<char*> args;
        for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) std::abort();
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: status %d\n", c.name.c_str(), status);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main() {
    const char* env = std::getenv("TALPO_BENCH_POINTS");
    const int points = env ? std::atoi(env) : 10000000;
    const char* rounds_env = std::getenv("TALPO_BENCH_ROUNDS");
    const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 5;
    const std::string bytes = std::to_string((static_cast<long long>(points) + 1) * 77);
    fs::create_directories(run_dir);

    std::vector<Command> commands;
    for (const bool two : {false, true}) {
        const std::string cores = two ? "/2-cores" : "/all-cores";
        commands.push_back({"talpo" + cores, {TALPO_PROGRAM}, nullptr, two});
        commands.push_back({"check" + cores, {TALPO_PROGRAM, "--check", "TALPO.OUT"}, nullptr, two, true});
        commands.push_back({"ceiling-16k" + cores, {TALPO_CEILING, "plain", bytes}, nullptr, two});
        commands.push_back({"ceiling-specified" + cores, {TALPO_CEILING, "specified", bytes}, nullptr, two});
    }
    commands.push_back({"talpo-1-thread", {TALPO_PROGRAM}, "1"});
    commands.push_back({"naive", {TALPO_NAIVE}});

    // Seconds and ratios by mode, then by name.
    std::map<int, std::map<std::string, std::vector<double>>> wall, ratio;
    for (int round = 0; round < rounds; ++round) {
        for (const int mode : {0, 1}) {
            const std::string answers = std::to_string(points) + "\n" + std::to_string(mode) + "\n";
            std::map<std::string, double> t;
            for (const Command& c : commands) t[c.name] = wall[mode][c.name].emplace_back(run_once(c, answers));
            for (const char* cores : {"/all-cores", "/2-cores"}) {
                const std::string k = cores;
                ratio[mode]["talpo/ceiling-specified" + k].push_back(t["talpo" + k] / t["ceiling-specified" + k]);
                ratio[mode]["talpo/ceiling-16k" + k].push_back(t["talpo" + k] / t["ceiling-16k" + k]);
                ratio[mode]["talpo/naive" + k].push_back(t["talpo" + k] / t["naive"]);
                ratio[mode]["check/talpo" + k].push_back(t["check" + k] / t["talpo" + k]);
            }
            ratio[mode]["1-thread/naive"].push_back(t["talpo-1-thread"] / t["naive"]);
            std::fprintf(stderr, "round %d, mode %d: talpo %.3f s, specified ceiling %.3f s\n", round + 1, mode,
                         t["talpo/all-cores"], t["ceiling-specified/all-cores"]);
        }
    }
    fs::remove(run_dir / "TALPO.OUT");

    std::printf("%d points, %d rounds, the file removed before every run; medians\n", points, rounds);
    for (const int mode : {0, 1}) {
        std::printf("\nmode %d (%s table), wall seconds:\n", mode, mode == 1 ? "scaled" : "unscaled");
        for (const Command& c : commands)
            std::printf("  %-34s %8.3f  (%.3f .. %.3f)\n", c.name.c_str(), median(wall[mode][c.name]),
                        *std::min_element(wall[mode][c.name].begin(), wall[mode][c.name].end()),
                        *std::max_element(wall[mode][c.name].begin(), wall[mode][c.name].end()));
        std::printf("mode %d, ratios within a round:\n", mode);
        for (const auto& [name, v] : ratio[mode])
            std::printf("  %-34s %8.3f  (%.3f .. %.3f)\n", name.c_str(), median(v),
                        *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    }
}
