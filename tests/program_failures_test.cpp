// The built program against the real system's failures: a FIFO, a file-size
// limit, a disk that fills up, standard output that cannot be written, and
// the signals that ask a run to end. Whatever happens, every record that
// reaches the file is whole, every failure is told, and no interrupt is lost.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <initializer_list>

#include "test_support.h"
#include "repetitions.h"

namespace {

namespace fs = std::filesystem;
namespace test = talpo::test;
using test::slurp;
using test::TempDir;

const char* program() {
    const char* p = std::getenv("TALPO_BIN");
    return p && *p ? p : TALPO_BIN;
}

const std::string prompts =
    " ENTER THE NUMBER OF POINTS BEYOND -6\r\n"
    " enter 1 to produce Talpo(z), 0 to produce AiGauss\r\n";

std::string report(const std::string& code_and_text) { return "*ERR* " + code_and_text + "\r\n"; }

test::Child child(const fs::path& dir, const std::string& answers,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    test::Child c;
    c.argv = {program()};
    c.dir = dir;
    c.input = answers;
    c.env = std::move(env);
    return c;
}

// The table a clean run writes, to compare with.
std::string clean_table(const std::string& answers) {
    TempDir dir;
    const test::ChildResult r = test::run(child(dir.path(), answers));
    EXPECT_EQ(r.status, 0);
    return slurp(dir.file("TALPO.OUT"));
}

// bytes are the first whole records of table.
void expect_whole_record_prefix(const std::string& bytes, const std::string& table) {
    EXPECT_EQ(bytes.size() % 77, 0u) << "a torn record: " << bytes.size() << " bytes";
    EXPECT_LE(bytes.size(), table.size());
    EXPECT_TRUE(table.compare(0, bytes.size(), bytes) == 0) << "not the table's first records";
}

TEST(ProgramFailures, TheTableGoesWholeThroughAFifoWithoutACut) {
    const std::string answers = "2000\n1\n";
    const std::string table = clean_table(answers);
    TempDir dir;
    const fs::path fifo = dir.file("table.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
    });
    const test::ChildResult r = test::run(child(dir.path(), answers, {{"TALPO.OUT", fifo.string()}}));
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, prompts);
    EXPECT_EQ(received.size(), table.size());
    EXPECT_TRUE(received == table);
}

// Waits until the process sleeps in the kernel where one of the names says
// (its main thread, /proc/PID/wchan), with a generous time-out for a loaded
// machine. Where the kernel does not tell, asleep for a second stands in.
bool wait_asleep_in(pid_t pid, std::initializer_list<const char*> where) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int asleep = 0;
    while (std::chrono::steady_clock::now() < until) {
        const std::string wchan = slurp(proc / "wchan");
        for (const char* w : where)
            if (wchan.find(w) != std::string::npos) return true;
        const std::string stat = slurp(proc / "stat");
        const std::size_t after_name = stat.rfind(") ");
        if (after_name == std::string::npos || stat.compare(after_name + 2, 1, "Z") == 0) return false;  // gone
        const bool sleeping = stat.compare(after_name + 2, 1, "S") == 0;
        if ((wchan.empty() || wchan == "0") && sleeping) {
            if (++asleep == 100) return true;
        } else {
            asleep = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Everything a FIFO gives until its writer has gone.
std::string drain(int fd) {
    std::string bytes;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Opened for reading and writing, a FIFO would be the program's own reader
// and a small table would vanish with it; opened for writing only, the run
// waits for a reader and hands it every byte, or ends on an interrupt with
// nothing written.
TEST(ProgramFailures, AFifoWaitsForItsReaderOrEndsOnAnInterruptWithNothingWritten) {
    const std::string answers = "3\n1\n";
    const std::string table = clean_table(answers);
    // The dialogue with the file's variable, and the path given as an option.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "-o FIFO" : "TALPO.OUT=FIFO");
        TempDir dir;
        const fs::path fifo = dir.file("table.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        test::Child c = child(dir.path(), answers, {{"TALPO.OUT", fifo.string()}});
        if (option) c.argv = {program(), "-n", "3", "-m", "1", "-o", fifo.string()};
        test::Started s = test::start(c);
        ASSERT_TRUE(wait_asleep_in(s.pid, {"wait_for_partner", "fifo_open"}));
        // The reader comes only once the run waits for it.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        const std::string received = drain(fd);
        ::close(fd);
        const test::ChildResult r = test::finish(s);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, option ? "" : prompts);
        EXPECT_TRUE(received == table) << received.size() << " bytes";
    }
    {
        TempDir dir;
        const fs::path fifo = dir.file("table.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        test::Started s = test::start(child(dir.path(), answers, {{"TALPO.OUT", fifo.string()}}));
        ASSERT_TRUE(wait_asleep_in(s.pid, {"wait_for_partner", "fifo_open"}));
        kill(s.pid, SIGINT);
        const test::ChildResult r = test::finish(s);
        EXPECT_EQ(r.end_signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, prompts + report("KO-05 interrupted by the user"));
        EXPECT_EQ(r.err, "");
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char c;
        EXPECT_EQ(::read(fd, &c, 1), 0) << "a byte left in the FIFO";
        ::close(fd);
    }
}

// A write that waits on a pipe nobody reads ends on each of the signals that
// ask a run to end: KO-05, and then no write waits again, so a buffer that
// cannot go out is told; when standard output is that pipe, every report
// goes to standard error and the status is 1.
TEST(ProgramFailures, AWriteWaitingOnAPipeNobodyReadsEndsOnEachSignalWithKO05) {
    const std::string ko05 = report("KO-05 interrupted by the user");
    const std::string unavailable = report("IO-09 file operation failed: Resource unavailable, try again");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const bool standard_output : {false, true}) {
            SCOPED_TRACE("signal " + std::to_string(sig) + (standard_output ? ", standard output" : ", a FIFO"));
            TempDir dir;
            const fs::path fifo = dir.file("table.fifo");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
            // A reader that never reads.
            const int held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(held, 0);
            // Several threads: the signal may come to any of them.
            test::Child c =
                child(dir.path(), "100000\n1\n",
                      {{"TALPO.OUT", standard_output ? "/dev/stdout" : fifo.string()}, {"TALPO_THREADS", "4"}});
            if (standard_output) c.output_to = fifo;
            test::Started s = test::start(c);
            ASSERT_TRUE(wait_asleep_in(s.pid, {"pipe_write", "pipe_wait"}));
            kill(s.pid, sig);
            const test::ChildResult r = test::finish(s);
            ::close(held);
            ASSERT_FALSE(r.timed_out) << "still waiting";
            ASSERT_EQ(r.end_signal, 0);
            if (standard_output) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                // The table's buffer and then the prompts' could not go out.
                EXPECT_EQ(r.err, ko05 + unavailable + unavailable);
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, prompts + ko05 + unavailable);
                EXPECT_EQ(r.err, "");
            }
        }
    }
}

TEST(ProgramFailures, TheTableGoesWholeToStandardOutputWhenThatIsAPipe) {
    const std::string answers = "2000\n0\n";
    const std::string table = clean_table(answers);
    TempDir dir;
    const test::ChildResult r = test::run(child(dir.path(), answers, {{"TALPO.OUT", "/dev/stdout"}}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The table goes out as its buffer fills and at its closing; the prompts,
    // held in standard output's own buffer, after it.
    EXPECT_EQ(r.out.size(), table.size() + prompts.size());
    EXPECT_TRUE(r.out == table + prompts);
}

TEST(ProgramFailures, AFileSizeLimitIsFileTooLargeAndAWholeRecordPrefix) {
    const std::string answers = "2000\n1\n";
    const std::string table = clean_table(answers);
    TempDir dir;
    test::Child c = child(dir.path(), answers);
    // 100 blocks of 512 bytes: the fourth block of the table crosses it.
    c.argv = {"/bin/sh", "-c", "ulimit -f 100 && exec \"$0\"", program()};
    const test::ChildResult r = test::run(c);
    EXPECT_EQ(r.end_signal, 0) << "killed by a signal";
    EXPECT_EQ(r.status, 0);
    // The failed record, then the closing that fails to write the rest.
    const std::string line = report("IO-09 file operation failed: File too large");
    EXPECT_EQ(r.out, prompts + line + line);
    const std::string bytes = slurp(dir.file("TALPO.OUT"));
    EXPECT_EQ(bytes.size(), 51200 / 77 * 77u);
    expect_whole_record_prefix(bytes, table);
}

#if defined(TALPO_WRITE_SHIM)
TEST(ProgramFailures, ADiskThatFillsMidTableLeavesAWholeRecordPrefix) {
    const std::string answers = "3000\n1\n";
    const std::string table = clean_table(answers);
    struct Case {
        const char* errno_value;
        const char* text;
    };
    const Case cases[] = {{"28", "No space left on device"}, {"5", "I/O error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        // 100000 bytes: the seventh block breaks off inside a record.
        const test::ChildResult r = test::run(child(dir.path(), answers,
                                                    {{"LD_PRELOAD", TALPO_WRITE_SHIM},
                                                     {"TALPO_SHIM_BYTES", "100000"},
                                                     {"TALPO_SHIM_ERRNO", c.errno_value}}));
        EXPECT_EQ(r.status, 0);
        const std::string line = report(std::string("IO-09 file operation failed: ") + c.text);
        EXPECT_EQ(r.out, prompts + line + line);
        const std::string bytes = slurp(dir.file("TALPO.OUT"));
        EXPECT_EQ(bytes.size(), 100000 / 77 * 77u);
        expect_whole_record_prefix(bytes, table);
    }
}
#endif

TEST(ProgramFailures, AReportNobodySeesIsOnStandardErrorWithStatus1) {
    TempDir dir;
    test::Child c = child(dir.path(), "3\n1\n");
    c.output = test::Child::Output::full;
    const test::ChildResult r = test::run(c);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, report("IO-09 file operation failed: No space left on device"));
    EXPECT_FALSE(fs::exists(dir.file("TALPO.OUT")));
}

// With little memory the parallel writer takes fewer threads, down to one:
// the same table, or, where even one thread cannot go on, the report of
// memory that cannot be had; never an abort, and an old file is kept until
// the first record and cut after it, as always. The limits are those at which
// the writer once aborted.
TEST(ProgramFailures, LittleMemoryMeansFewerThreadsNeverAnAbort) {
    const std::string answers = "100000\n1\n";
    const std::string table = clean_table(answers);
    const std::string old(table.size() + 500, 'o');
    struct Case {
        const char* threads;
        int kib;  // ulimit -v
    };
    const Case cases[] = {{"2", 6144}, {"3", 8192}, {"8", 16384}, {"64", 32768}, {"64", 8192}};
    int tried = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.threads) + " threads in " + std::to_string(k.kib) + " KiB");
        const std::string limit = "ulimit -v " + std::to_string(k.kib) + " && exec \"$0\"";
        // Where the program cannot even start under the limit (a sanitizer's
        // reservations, an emulator, the loader), there is nothing to see.
        {
            TempDir probe_dir;
            test::Child probe = child(probe_dir.path(), "3\n1\n");
            probe.argv = {"/bin/sh", "-c", limit, program()};
            const test::ChildResult p = test::run(probe);
            if (p.status != 0 || p.out != prompts) continue;
        }
        ++tried;
        TempDir dir;
        test::spit(dir.file("TALPO.OUT"), old);
        test::Child c = child(dir.path(), answers, {{"TALPO_THREADS", k.threads}});
        c.argv = {"/bin/sh", "-c", limit, program()};
        const test::ChildResult r = test::run(c);
        ASSERT_EQ(r.end_signal, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string bytes = slurp(dir.file("TALPO.OUT"));
        if (r.out == prompts) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(bytes.size(), table.size());
            EXPECT_TRUE(bytes == table);
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, prompts + report("IO-09 file operation failed: out of memory"));
        if (bytes != old) expect_whole_record_prefix(bytes, table);
    }
    std::printf("%d of %zu limits left the program room to start\n", tried, std::size(cases));
    if (tried == 0) GTEST_SKIP() << "the program does not start under any of the limits here";
}

// Each signal, sent at seeded random moments of a long run, ends it with
// KO-05 and every record whole; a run that had already written its whole
// table may end normally, but one that had not is never let run on.
struct Ending {
    int signal;
    const char* threads;  // TALPO_THREADS, or null for one a processor
};

class Signals : public ::testing::TestWithParam<Ending> {};

TEST_P(Signals, NeverLostAlwaysAWholeRecordPrefix) {
    const int sig = GetParam().signal;
    std::vector<std::pair<std::string, std::string>> env;
    if (GetParam().threads) env.emplace_back("TALPO_THREADS", GetParam().threads);
    // Fewer and shorter runs where runs are slow, and fewer and shorter
    // still where they are slowest, though long enough to be made on several threads.
    const std::string answers = test::smaller_samples ? "70000\n1\n" : test::fewer_runs ? "100000\n1\n" : "200000\n1\n";
    const std::string table = clean_table(answers);
    // The length of a run here and now, for the moments to fall in it.
    const auto begun = std::chrono::steady_clock::now();
    clean_table(answers);
    const auto length = std::chrono::steady_clock::now() - begun;
    // Within the first 70 % of it, where most moments find the table unfinished.
    const long long span_us = std::chrono::duration_cast<std::chrono::microseconds>(length).count() * 7 / 10;

    const int trials = test::smaller_samples ? 10 : test::fewer_runs ? 20 : 100;
    std::mt19937_64 rng(0x7a1b0u + static_cast<unsigned>(sig));
    int ended_early = 0, ran_out = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("signal " + std::to_string(sig) + ", trial " + std::to_string(trial));
        TempDir dir;
        const auto moment = std::chrono::microseconds(static_cast<long long>(rng() % static_cast<unsigned long long>(span_us + 1)));
        test::Started s = test::start(child(dir.path(), answers, env));
        // From the moment the table's file is there: before the program has
        // armed its handling, a signal ends it as it ends any process.
        const auto wait_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir.file("TALPO.OUT")) && std::chrono::steady_clock::now() < wait_until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(moment);
        kill(s.pid, sig);
        // What had surely not been written when the signal came.
        struct stat st {};
        const bool unfinished = ::stat(dir.file("TALPO.OUT").c_str(), &st) != 0 ||
                                static_cast<std::size_t>(st.st_size) + 16384 < table.size();
        const test::ChildResult r = test::finish(s);
        ASSERT_EQ(r.end_signal, 0) << "ended by the signal itself";
        ASSERT_EQ(r.status, 0);
        const std::string bytes = fs::exists(dir.file("TALPO.OUT")) ? slurp(dir.file("TALPO.OUT")) : "";
        expect_whole_record_prefix(bytes, table);
        if (r.out == prompts) {
            ASSERT_FALSE(unfinished) << "the interrupt was lost";
            ASSERT_EQ(bytes.size(), table.size());
            ++ran_out;
            continue;
        }
        // The prompts as far as the run got, then the report.
        const std::string line = report("KO-05 interrupted by the user");
        ASSERT_GE(r.out.size(), line.size()) << r.out;
        ASSERT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
        const std::string before = r.out.substr(0, r.out.size() - line.size());
        ASSERT_EQ(prompts.compare(0, before.size(), before), 0) << r.out;
        ++ended_early;
    }
    std::printf("signal %d: %d runs ended with KO-05, %d had written the whole table first\n", sig, ended_early, ran_out);
    EXPECT_GT(ended_early, 0);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, Signals,
                         ::testing::Values(Ending{SIGINT, nullptr}, Ending{SIGTERM, nullptr}, Ending{SIGHUP, nullptr},
                                           Ending{SIGINT, "1"}),
                         [](const ::testing::TestParamInfo<Ending>& p) {
                             const int s = p.param.signal;
                             return std::string(s == SIGINT ? "Interrupt" : s == SIGTERM ? "Terminate" : "HangUp") +
                                    (p.param.threads ? "OneThread" : "");
                         });

}  // namespace
