// Whole-program throughput: the built program and the naive version of the
// same work, each run as a process on a million grid points, in one run;
// and the check of the table the program wrote, beside the writing of it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

// Returns the child's processor time in seconds. With an argument, the
// program runs with it, and its exit status must be 0.
double run_once(const char* program, const std::string& answers, const fs::path& dir,
                const char* argument = nullptr, const char* file = nullptr) {
    int in[2];
    if (pipe(in) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program, program, argument, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) std::abort();
    close(in[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void whole_program(benchmark::State& state, const char* program, int mode) {
    const int points = static_cast<int>(state.range(0));
    const std::string answers = std::to_string(points) + "\n" + std::to_string(mode) + "\n";
    std::string templ = (fs::temp_directory_path() / "talpo-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    double cpu = 0.0;
    for (auto _ : state) cpu += run_once(program, answers, dir);
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * (points + 1));
    state.SetLabel("items = table records");
    fs::remove_all(dir);
}

void check_table(benchmark::State& state, int mode) {
    const int points = static_cast<int>(state.range(0));
    std::string templ = (fs::temp_directory_path() / "talpo-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    run_once(TALPO_PROGRAM, std::to_string(points) + "\n" + std::to_string(mode) + "\n", dir);
    double cpu = 0.0;
    for (auto _ : state) cpu += run_once(TALPO_PROGRAM, "", dir, "--check", "TALPO.OUT");
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * (points + 1));
    state.SetLabel("items = table records");
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int mode : {1, 0}) {
        const std::string suffix = mode == 1 ? "/scaled" : "/unscaled";
        benchmark::RegisterBenchmark(("talpo" + suffix).c_str(), whole_program, TALPO_PROGRAM, mode)
            ->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("naive" + suffix).c_str(), whole_program, TALPO_NAIVE, mode)
            ->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("check" + suffix).c_str(), check_table, mode)
            ->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
