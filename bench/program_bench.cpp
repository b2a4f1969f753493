// Whole-program speed on a large table written to disk (a file under the
// build folder): the program on every thread, on one (TALPO_THREADS=1), the
// naive version of the same work, the I/O ceiling (the same bytes copied in
// large writes), and --check of the finished table; each on every processor
// and on two. Wall time,
// median of the repetitions; the ratios are printed at the end.
//
// TALPO_BENCH_POINTS sets the point count (default ten million).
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

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
    const char* threads;  // TALPO_THREADS, or null
    const char* option;   // before the finished table as an argument, or null for none
};

const fs::path run_dir = TALPO_BENCH_DIR;
const fs::path reference = run_dir / "reference.out";
std::map<std::string, std::vector<double>> wall;  // seconds, by benchmark name

// Runs one program in run_dir with the answers on a pipe; returns wall seconds.
double run_once(const Program& p, const std::string& answers, bool two_cores) {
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
        if (p.threads) setenv("TALPO_THREADS", p.threads, 1);
        if (two_cores) {
            // The first two processors this process may use.
            cpu_set_t all, two;
            CPU_ZERO(&two);
            if (sched_getaffinity(0, sizeof all, &all) != 0) _exit(125);
            int taken = 0;
            for (int c = 0; c < CPU_SETSIZE && taken < 2; ++c)
                if (CPU_ISSET(c, &all)) CPU_SET(c, &two), ++taken;
            if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(125);
        }
        if (p.option) execl(p.path, p.path, p.option, reference.c_str(), static_cast<char*>(nullptr));
        else execl(p.path, p.path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) std::abort();
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: status %d\n", p.name, status);
        std::exit(1);
    }
    return seconds;
}

void whole_program(benchmark::State& state, Program p, std::string answers, int points, bool two_cores, std::string key) {
    for (auto _ : state) {
        const double s = run_once(p, answers, two_cores);
        state.SetIterationTime(s);
        wall[key].push_back(s);
    }
    state.SetItemsProcessed(state.iterations() * (points + 1));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* env = std::getenv("TALPO_BENCH_POINTS");
    const int points = env ? std::atoi(env) : 10000000;
    const std::string answers = std::to_string(points) + "\n0\n";
    fs::create_directories(run_dir);

    const Program talpo{"talpo", TALPO_PROGRAM, nullptr, nullptr};
    const Program one{"talpo-1-thread", TALPO_PROGRAM, "1", nullptr};
    const Program naive{"naive", TALPO_NAIVE, nullptr, nullptr};
    // The copy has the finished table as its one argument.
    const Program ceiling{"io-ceiling", TALPO_CEILING, nullptr, "--from"};
    const Program check{"check", TALPO_PROGRAM, nullptr, "--check"};

    // The table the ceiling copies: the program's own.
    fs::remove(run_dir / "TALPO.OUT");
    run_once(talpo, answers, false);
    fs::rename(run_dir / "TALPO.OUT", reference);

    std::vector<std::string> names;
    for (const bool two : {false, true}) {
        for (const Program& p : {talpo, one, naive, ceiling, check}) {
            const std::string name = std::string(p.name) + (two ? "/2-cores" : "/all-cores");
            names.push_back(name);
            benchmark::RegisterBenchmark(name.c_str(), whole_program, p, answers, points, two, name)
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d points, wall time, median:\n", points);
    for (const char* cores : {"/all-cores", "/2-cores"}) {
        auto t = [&](const char* n) { return median(wall[std::string(n) + cores]); };
        const double all = t("talpo"), single = t("talpo-1-thread"), slow = t("naive"), io = t("io-ceiling"),
                     checked = t("check");
        if (all == 0.0) continue;
        std::printf("%-10s talpo %.3f s (%.2f M records/s), 1 thread %.3f s, naive %.3f s, ceiling %.3f s\n", cores + 1,
                    all, (points + 1) / all * 1e-6, single, slow, io);
        std::printf("%-10s talpo/ceiling %.2f, talpo/naive %.3f, 1 thread/naive %.3f; --check %.3f s\n", "", all / io,
                    all / slow, single / slow, checked);
    }
    fs::remove(reference);
    fs::remove(run_dir / "TALPO.OUT");
}
