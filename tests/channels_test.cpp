// Channels and files: connecting, cutting, buffering, failing and closing,
// over the fake platform and over the real one in a temporary directory.
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"
#include "platform/posix_platform.h"
#include "textio/channels.h"
#include "textio/free_format_output.h"
#include "textio/runtime.h"

namespace talpo {
namespace {

namespace fs = std::filesystem;
using fake::FakePlatform;
using fake::outcome;
using Fault = FakePlatform::Fault;
using Op = FakePlatform::Op;
using platform::DeviceKind;
using platform::SysError;

void write_text(Runtime& rt, std::int32_t channel, std::string_view text) {
    begin_output(rt, channel);
    put_text(rt, text);
    end_output(rt);
}

void write_console(Runtime& rt, std::string_view text) {
    begin_output(rt);
    put_text(rt, text);
    end_output(rt);
}

std::string line(std::string_view text) { return std::string(text) + "\r\n"; }

// A table record's length, 75 characters.
const std::string record75 = std::string(74, 'x') + "|";

// Every failure while closing, as its outcome text.
std::vector<std::string> close_failures;
void collect(Runtime&, Condition c, std::string_view status_text) {
    close_failures.push_back(std::string(condition_code(c).view()) +
                             (c == KO_05 ? "" : " " + std::string(status_text)));
}

void close_quietly(Runtime& rt) { close_all_channels(rt, nullptr); }

using test::slurp;

// Names in the directory as the text layer takes them.
class TempDir : public test::TempDir {
public:
    std::string file(const std::string& name) const { return test::TempDir::file(name).string(); }
};

void spit(const std::string& p, const std::string& bytes) { test::spit(p, bytes); }

// --- the real platform, in a temporary directory ---

struct Real {
    platform::PosixPlatform platform;
    Runtime rt{platform};
};

TEST(FileChannel, AMissingFileIsCreatedAndHoldsExactlyItsRecords) {
    TempDir dir;
    Real r;
    const std::string name = dir.file("TALPO.OUT");
    open_file_channel(r.rt, 1, name);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(r.rt.find(1)->attributes.action, ChannelAction::readwrite);
    for (int i = 0; i < 3; ++i) write_text(r.rt, 1, record75);
    close_quietly(r.rt);
    EXPECT_EQ(slurp(name), line(record75) + line(record75) + line(record75));
}

TEST(FileChannel, ALongerOldFileIsKeptWholeUntilTheFirstRecordThenCutRightAfterIt) {
    TempDir dir;
    Real r;
    const std::string name = dir.file("TALPO.OUT");
    const std::string old(5000, 'o');
    spit(name, old);
    open_file_channel(r.rt, 1, name);
    EXPECT_EQ(slurp(name), old);
    write_text(r.rt, 1, "first");
    EXPECT_EQ(slurp(name), line("first"));
    write_text(r.rt, 1, "second");
    EXPECT_EQ(slurp(name), line("first"));  // still in the buffer
    close_quietly(r.rt);
    EXPECT_EQ(slurp(name), line("first") + line("second"));
}

TEST(FileChannel, NothingIsTruncatedAtClose) {
    TempDir dir;
    Real r;
    const std::string name = dir.file("TALPO.OUT");
    spit(name, "an old table\r\n");
    open_file_channel(r.rt, 1, name);
    close_quietly(r.rt);
    EXPECT_EQ(slurp(name), "an old table\r\n");
}

TEST(FileChannel, AReadOnlyFileIsConnectedForReadingAndTheFirstWriteIsIO30) {
    TempDir dir;
    Real r;
    const std::string name = dir.file("TALPO.OUT");
    spit(name, "kept\r\n");
    fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    open_file_channel(r.rt, 1, name);
    EXPECT_EQ(r.rt.find(1)->attributes.action, ChannelAction::read);
    EXPECT_EQ(outcome([&] { write_text(r.rt, 1, record75); }), "IO-30");
    close_quietly(r.rt);
    EXPECT_EQ(slurp(name), "kept\r\n");
}

TEST(FileChannel, AFileHeldByAnotherConnectionIsPermissionDeniedWhileReadersAreLetIn) {
    TempDir dir;
    Real a, b;
    const std::string name = dir.file("TALPO.OUT");
    open_file_channel(a.rt, 1, name);
    write_text(a.rt, 1, "first");
    EXPECT_EQ(outcome([&] { open_file_channel(b.rt, 1, name); }), "IO-09 Permission denied");
    EXPECT_EQ(slurp(name), line("first"));  // another program may read it meanwhile
    close_quietly(a.rt);
    Real c;
    EXPECT_EQ(outcome([&] { open_file_channel(c.rt, 1, name); }), "ok");
    close_quietly(c.rt);
}

TEST(FileChannel, ADirectoryOfThatNameIsIO09) {
    TempDir dir;
    Real r;
    fs::create_directory(dir.file("TALPO.OUT"));
    EXPECT_EQ(outcome([&] { open_file_channel(r.rt, 1, dir.file("TALPO.OUT")); }), "IO-09 Permission denied");
}

TEST(FileChannel, AVariableNamedLikeTheFileInAnotherCaseGivesTheNameAsItStands) {
    TempDir dir;
    // Its value keeps its trailing blank; only the given name is trimmed.
    const std::string target = dir.file("other table ");
    ASSERT_EQ(setenv("talpo.Out", target.c_str(), 1), 0);
    Real r;  // the environment is taken here
    unsetenv("talpo.Out");
    open_file_channel(r.rt, 1, "  TALPO.OUT ");
    write_text(r.rt, 1, "redirected");
    close_quietly(r.rt);
    EXPECT_EQ(r.rt.environment("TALPO.OUT").value_or(""), target);
    EXPECT_EQ(slurp(target), line("redirected"));
    EXPECT_FALSE(fs::exists(dir.file("other table")));
}

TEST(FileChannel, AFullPathOverTheLimitKeepsTheNameOfAMissingFileAndFailsAnExistingOne) {
    TempDir dir;
    const std::string base = dir.file("");  // ends in "/"
    struct Case {
        std::size_t full_length;
        bool existing;
        const char* expected;
        bool expanded;
    };
    const Case cases[] = {
        {258, false, "ok", true},
        {259, false, "ok", false},
        {258, true, "ok", true},
        {259, true, "IO-09 Invalid argument", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.full_length) + (c.existing ? " existing" : " missing"));
        const std::string leaf(c.full_length - base.size(), c.existing ? 'e' : 'm');
        const std::string given = base + "./" + leaf;  // the "./" shows whether it was expanded
        if (c.existing) spit(base + leaf, "old");
        Real r;
        EXPECT_EQ(outcome([&] { open_file_channel(r.rt, 1, given); }), c.expected);
        if (std::string(c.expected) == "ok") {
            EXPECT_EQ(r.rt.find(1)->name, c.expanded ? base + leaf : given);
            write_text(r.rt, 1, "new");
            close_quietly(r.rt);
            EXPECT_EQ(slurp(base + leaf), line("new"));
        }
        fs::remove(base + leaf);
    }
}

// --- the real platform's own duties ---

TEST(PosixPlatform, ErrorNumbersMapOntoTheirTexts) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "No such file or directory"}, {ENOTDIR, "No such file or directory"},
        {EACCES, "Permission denied"},         {EISDIR, "Permission denied"},
        {EBUSY, "Permission denied"},          {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},       {ENOSPC, "No space left on device"},
        {EROFS, "Read-only file system"},      {EAGAIN, "Resource unavailable, try again"},
        {ENAMETOOLONG, "Invalid argument"},    {EEXIST, "File exists"},
        {EIO, "I/O error"},                    {E2BIG, "unknown error"},
    };
    for (auto [e, text] : cases)
        EXPECT_EQ(platform::sys_error_text(platform::sys_error_from_errno(e)), text) << e;
}

TEST(PosixPlatform, LookUpTellsReadOnlyByTheWriteBits) {
    TempDir dir;
    platform::PosixPlatform p;
    struct Case {
        const char* name;
        fs::perms perms;
        bool read_only;
    };
    const Case cases[] = {
        {"ro", fs::perms::owner_read | fs::perms::group_read, true},
        {"owner-write", fs::perms::owner_read | fs::perms::owner_write, false},
        {"others-write", fs::perms::owner_read | fs::perms::others_write, false},
    };
    for (const Case& c : cases) {
        spit(dir.file(c.name), "x");
        fs::permissions(dir.file(c.name), c.perms);
        platform::LookUpResult r = p.look_up(dir.file(c.name));
        EXPECT_TRUE(r.found) << c.name;
        EXPECT_EQ(r.read_only, c.read_only) << c.name;
        EXPECT_FALSE(r.directory || r.device) << c.name;
    }
    EXPECT_EQ(p.look_up(dir.file("none")).error, SysError::not_found);
    EXPECT_TRUE(p.look_up("/dev/null").device);
    EXPECT_TRUE(p.look_up(dir.file("")).directory);
}

// A table made for others to read is: the file it creates has the
// permissions the user's file-creation mask leaves of read and write for
// all, as any other program's new file, and a file already there keeps its own.
TEST(PosixPlatform, ANewFileHasThePermissionsTheMaskLeaves) {
    TempDir dir;
    platform::PosixPlatform p;
    spit(dir.file("old"), "x");
    fs::permissions(dir.file("old"), fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        mode_t mask;
        const char* name;
        platform::OpenMode mode;
        mode_t permissions;
    } cases[] = {
        {022, "new-022", platform::OpenMode::read_write_always, 0644},
        {002, "new-002", platform::OpenMode::read_write_always, 0664},
        {077, "new-077", platform::OpenMode::read_write_always, 0600},
        {000, "old", platform::OpenMode::read_write_existing, 0600},
    };
    for (const auto& c : cases) {
        const mode_t before = ::umask(c.mask);
        const platform::OpenResult o = p.open(dir.file(c.name), c.mode);
        ::umask(before);
        ASSERT_EQ(o.error, SysError::none) << c.name;
        EXPECT_EQ(p.close(o.handle), SysError::none);
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.permissions) << c.name << std::oct << " " << (st.st_mode & 07777);
    }
}

TEST(PosixPlatform, FullPathIsJoinedAndNormalisedByTheTextAlone) {
    platform::PosixPlatform p;
    const std::string cwd = fs::current_path().string();
    std::array<char, 259> buffer;
    auto full = [&](std::string_view name) {
        platform::FullPathResult r = p.full_path(name, buffer);
        return r.error == SysError::none ? std::string(buffer.data(), r.length) : "failed";
    };
    EXPECT_EQ(full("a/./b/../c"), cwd + "/a/c");
    EXPECT_EQ(full("/x//y/./z/.."), "/x/y");
    EXPECT_EQ(full("/.."), "/");
    EXPECT_EQ(full("/" + std::string(257, 'n')).size(), 258u);
    EXPECT_EQ(full("/" + std::string(258, 'n')), "failed");
}

TEST(PosixPlatform, TheEnvironmentIsTakenOnceAndHandedOverUnchanged) {
    ASSERT_EQ(setenv("TalpoProbeVariable", "v1=v2", 1), 0);
    platform::PosixPlatform p;
    unsetenv("TalpoProbeVariable");
    const auto entries = p.environment();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "TalpoProbeVariable=v1=v2"), entries.end());
}

TEST(PosixPlatform, ATerminalLineEndingInLFIsHandedOverEndingInCRLF) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    platform::PosixPlatform p;
    EXPECT_EQ(p.device_kind(slave), DeviceKind::character);
    char buf[8];
    const std::pair<const char*, const char*> cases[] = {{"12\n", "12\r\n"}, {"\n", "\r\n"}};
    for (auto [typed, delivered] : cases) {
        ASSERT_EQ(write(master, typed, strlen(typed)), static_cast<ssize_t>(strlen(typed)));
        platform::IoResult r = p.read(slave, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, r.count), delivered) << typed;
    }
    // Where the CR takes the last byte asked for, the LF comes next by itself;
    // a longer line comes in pieces.
    const std::pair<const char*, std::vector<std::string>> pieces[] = {
        {"abcdefg\n", {"abcdefg\r", "\n"}},
        {"abcdefgh\n", {"abcdefgh", "\r\n"}},
    };
    for (const auto& [typed, delivered] : pieces) {
        ASSERT_EQ(write(master, typed, strlen(typed)), static_cast<ssize_t>(strlen(typed)));
        std::vector<std::string> reads;
        for (std::size_t i = 0; i < delivered.size(); ++i) {
            platform::IoResult r = p.read(slave, buf, sizeof buf);
            reads.emplace_back(buf, r.count);
        }
        EXPECT_EQ(reads, delivered) << typed;
    }
    close(master);
    close(slave);
}

TEST(PosixPlatform, ABrokenPipeIsAFailedWriteAndAReadOfNothingTheEndOfTheData) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::PosixPlatform p;
    EXPECT_EQ(p.device_kind(fds[1]), DeviceKind::other);
    close(fds[1]);
    char c;
    platform::IoResult r = p.read(fds[0], &c, 1);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error, SysError::none);
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    r = p.write(fds[1], "x", 1);
    EXPECT_EQ(r.count, 0u);
    EXPECT_NE(r.error, SysError::none);
    close(fds[1]);
    EXPECT_EQ(p.write(platform::no_handle, "x", 1).error, SysError::invalid_handle);
}

void no_op(int) {}

TEST(PosixPlatform, AReadCutShortBySignalsIsRetriedUnlessTheInterruptIsPending) {
    platform::PosixPlatform p;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    struct sigaction sa {};
    sa.sa_handler = no_op;  // no SA_RESTART: the read returns early
    struct sigaction old_usr1 {};
    sigaction(SIGUSR1, &sa, &old_usr1);
    const pthread_t reader = pthread_self();
    char c = 0;

    // Another signal: the read goes on and gets the byte written after it.
    std::thread other([&] {
        for (int i = 0; i < 5; ++i) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    platform::IoResult r = p.read(fds[0], &c, 1);
    other.join();
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(c, 'x');

    // The console interrupt: the read gives up, with nothing read.
    p.arm_interrupt();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        for (int i = 0; !done; ++i) {
            pthread_kill(reader, SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A read that never gives up fails the test instead of hanging it.
            if (i == 400) {
                ASSERT_EQ(write(fds[1], "y", 1), 1);
            }
        }
    });
    r = p.read(fds[0], &c, 1);
    done = true;
    interrupter.join();
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.count, 0u);
    p.interrupt_pending();  // leaves no interrupt for the tests after this one
    signal(SIGINT, SIG_DFL);
    sigaction(SIGUSR1, &old_usr1, nullptr);
    close(fds[0]);
    close(fds[1]);
}

// Sends SIGINT to thread until done, every 5 ms; after about two seconds
// calls give_up, so that a wait that never ends fails the test, not hangs it.
void interrupt_until(pthread_t thread, const std::atomic<bool>& done, const std::function<void()>& give_up) {
    for (int i = 0; !done; ++i) {
        pthread_kill(thread, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (i == 400) give_up();
    }
}

TEST(PosixPlatform, AWriteWaitingOnAFullPipeEndsOnTheInterruptAndThenNoWriteWaits) {
    platform::PosixPlatform p;
    p.arm_interrupt();
    const pthread_t me = pthread_self();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string block(1 << 20, 'b');
    std::atomic<bool> done{false};
    std::thread interrupter([&] { interrupt_until(me, done, [&] { close(fds[0]); }); });
    platform::IoResult r = p.write(fds[1], block.data(), block.size());
    done = true;
    interrupter.join();
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.error, SysError::none);
    EXPECT_LT(r.count, block.size());
    // The run is ending: a write the pipe cannot take fails at once.
    r = p.write(fds[1], "x", 1);
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(r.error, SysError::unavailable);
    EXPECT_EQ(r.count, 0u);
    p.interrupt_pending();
    close(fds[0]);
    close(fds[1]);

    // An interrupt that came before the write began does not let it wait.
    platform::PosixPlatform q;
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    while (write(fds[1], block.data(), block.size()) > 0) {}
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
    raise(SIGINT);
    r = q.write(fds[1], "x", 1);
    EXPECT_TRUE(r.interrupted);
    EXPECT_FALSE(q.interrupt_pending()) << "an interrupt told twice";
    signal(SIGINT, SIG_DFL);
    close(fds[0]);
    close(fds[1]);
}

TEST(PosixPlatform, AFifoOpenedForWritingWaitsForItsReaderOrEndsOnTheInterrupt) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    platform::PosixPlatform p;
    p.arm_interrupt();
    const pthread_t me = pthread_self();
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            received.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
    });
    EXPECT_TRUE(p.look_up(fifo).fifo);
    platform::OpenResult o = p.open(fifo, platform::OpenMode::write_only);
    ASSERT_EQ(o.error, SysError::none);
    EXPECT_FALSE(o.interrupted);
    EXPECT_EQ(fcntl(static_cast<int>(o.handle), F_GETFL) & O_ACCMODE, O_WRONLY);
    EXPECT_EQ(p.write(o.handle, "table", 5).count, 5u);
    p.close(o.handle);
    reader.join();
    EXPECT_EQ(received, "table");

    // Nobody comes: the interrupt ends the wait, with no handle.
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        interrupt_until(me, done, [&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
    });
    o = p.open(fifo, platform::OpenMode::write_only);
    done = true;
    interrupter.join();
    EXPECT_TRUE(o.interrupted);
    EXPECT_EQ(o.handle, platform::no_handle);
    EXPECT_EQ(o.error, SysError::none);
    p.interrupt_pending();
    signal(SIGINT, SIG_DFL);
}

// --- the fake platform: exact calls and injected faults ---

struct Fake {
    FakePlatform platform;
    Runtime rt{platform};
};

TEST(Names, VariablesMatchInAnyLetterCaseTheFirstEntryWinning) {
    struct Case {
        const char* name;
        const char* value;  // "-" for none
    };
    Fake f;
    f.platform.env = {"=C:=C:\\work", "Talpo.Out=first", "TALPO.OUT=second", "-3=console",
                      "\xc4" "BC=upper", "empty=", "novalue"};
    const Case cases[] = {
        {"talpo.out", "first"}, {"TALPO.OUT", "first"}, {"TALPO.OU", "-"},   {"-3", "console"},
        {"=C:", "C:\\work"},   {"empty", ""},          {"novalue", "-"},    {"\xe4" "bc", "-"},
        {"\xc4" "BC", "upper"},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> v = f.rt.environment(c.name);
        EXPECT_EQ(v ? std::string(*v) : "-", c.value) << c.name;
    }
}

TEST(Names, ANameHoldingAWildcardIsNeverFound) {
    struct Case {
        const char* name;
        bool on_disk;
        const char* expected;
    };
    // An existing file that the look-up does not find is IO-09; a missing one
    // is created as it stands.
    const Case cases[] = {
        {"a*b", true, "IO-09 No such file or directory"},
        {"r?", true, "IO-09 No such file or directory"},
        {"a*c", false, "ok"},
        {"plain", true, "ok"},
    };
    for (const Case& c : cases) {
        Fake f;
        if (c.on_disk) f.platform.file(c.name).bytes = "old";
        EXPECT_EQ(outcome([&] { open_file_channel(f.rt, 1, c.name); }), c.expected) << c.name;
        EXPECT_TRUE(f.platform.has_file(c.name)) << c.name;
    }
}

TEST(FileChannel, ChannelNumbersOutsideZeroTo999AreRefused) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {-1, "IO-26"}, {-2147483647 - 1, "IO-26"}, {1000, "IO-24"}, {0, "ok"}, {999, "ok"}};
    for (const auto& c : cases) {
        Fake f;
        EXPECT_EQ(outcome([&] { open_file_channel(f.rt, c.first, "T"); }), c.second) << c.first;
    }
}

TEST(FileChannel, TheWritesOnTheBlockBoundary) {
    Fake f;
    open_file_channel(f.rt, 1, "TALPO.OUT");
    const platform::Handle h = f.platform.handle_of("TALPO.OUT");
    // The first record goes out alone and the file is cut after it; then
    // 212 records of 77 bytes fill 16324 bytes, and the 213th overflows.
    for (int i = 0; i < 213; ++i) write_text(f.rt, 1, record75);
    EXPECT_EQ(f.platform.writes(h).size(), 1u);
    write_text(f.rt, 1, record75);
    std::vector<std::string> w = f.platform.writes(h);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], line(record75));
    EXPECT_EQ(w[1].size(), 16384u);
    EXPECT_EQ(f.platform.count(Op::truncate, h), 1u);
    EXPECT_EQ(f.platform.calls[f.platform.calls.size() - 1].op, Op::write);
    close_quietly(f.rt);
    w = f.platform.writes(h);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[2].size(), 213u * 77 - 16384);
    std::string all;
    for (int i = 0; i < 214; ++i) all += line(record75);
    EXPECT_EQ(f.platform.file("TALPO.OUT").bytes, all);
    EXPECT_FALSE(f.platform.is_open(h));
}

TEST(FileChannel, ARemainderLargerThanTheBufferGoesStraightOutInWholeBuffers) {
    Fake f;
    f.platform.standard_kind[1] = DeviceKind::other;  // a pipe: 128-byte buffer
    write_console(f.rt, std::string(1024, 'a'));
    write_console(f.rt, "b");
    close_quietly(f.rt);
    std::vector<std::size_t> sizes;
    for (const std::string& w : f.platform.writes(1)) sizes.push_back(w.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{128, 896, 5}));
    EXPECT_EQ(f.platform.output, line(std::string(1024, 'a')) + line("b"));
}

// A failed write-out is IO-09 in the record during which the buffer went out,
// and whatever fails after it, the file is left holding whole records only:
// the closing writes out what it still can, then cuts the file back to the
// end of its last whole record. A file that no byte reached keeps its old
// contents.
TEST(FileChannel, AFailedWriteLeavesTheFileAWholeRecordPrefix) {
    struct Case {
        const char* what;
        std::vector<FakePlatform::Fault> faults;
        int failing_record;  // 1-based; 0 for none
        const char* expected;
        std::vector<std::string> close_reports;
        std::size_t records_in_file;  // or the old contents, where the first record never reached it
        bool old_kept;
    };
    const auto no_space = SysError::no_space;
    const Case cases[] = {
        {"first record fails", {Fault::fail(Op::write, 1, no_space)}, 1, "IO-09 No space left on device", {}, 0, true},
        {"first record short", {Fault::short_write(1, 10)}, 1, "IO-09 disk full", {}, 0, false},
        {"first record short, then the disk full",
         {Fault::short_write(1, 10, no_space)}, 1, "IO-09 No space left on device", {}, 0, false},
        {"cut after the first record fails", {Fault::fail(Op::truncate, 1, SysError::io_error)}, 1,
         "IO-09 I/O error", {}, 1, false},
        {"block fails, then the closing writes it", {Fault::fail(Op::write, 2, SysError::io_error)}, 214,
         "IO-09 I/O error", {}, 213, false},
        {"block short, then the closing writes the rest", {Fault::short_write(2, 100)}, 214, "IO-09 disk full", {},
         213, false},
        {"block short, then the disk full from then on",
         {Fault::short_write(2, 100, no_space), Fault::fail(Op::write, 3, no_space, true)}, 214,
         "IO-09 No space left on device", {"IO-09 No space left on device"}, 2, false},
        {"block fails from then on", {Fault::fail(Op::write, 2, SysError::io_error, true)}, 214, "IO-09 I/O error",
         {"IO-09 I/O error"}, 1, false},
        // At the close the buffer holds the last 17 bytes of record 214 and
        // records 215 to 226: 500 bytes reach the file, 6 records and a piece.
        {"the closing writes short, then fails", {Fault::short_write(3, 500, SysError::io_error)}, 0, "ok",
         {"IO-09 I/O error"}, 220, false},
        {"every cut fails too",
         {Fault::short_write(2, 100, no_space), Fault::fail(Op::write, 3, no_space, true),
          Fault::fail(Op::truncate, 2, SysError::io_error, true)},
         214, "IO-09 No space left on device", {"IO-09 No space left on device"}, 0, false},
    };
    const std::string old = std::string(300, 'o') + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake f;
        f.platform.file("TALPO.OUT").bytes = old;
        f.platform.faults = c.faults;
        open_file_channel(f.rt, 1, "TALPO.OUT");
        int failed_at = 0;
        std::string failure = "ok";
        for (int i = 1; i <= 226 && failed_at == 0; ++i) {
            failure = outcome([&] { write_text(f.rt, 1, record75); });
            if (failure != "ok") failed_at = i;
        }
        EXPECT_EQ(failed_at, c.failing_record);
        EXPECT_EQ(failure, c.expected);
        close_failures.clear();
        close_all_channels(f.rt, collect);
        EXPECT_EQ(close_failures, c.close_reports);
        const std::string& bytes = f.platform.file("TALPO.OUT").bytes;
        if (std::string(c.what) == "every cut fails too") {
            // Nothing can be mended: the file is as the failures left it.
            EXPECT_NE(bytes.size() % 77, 0u);
            continue;
        }
        if (c.old_kept) {
            EXPECT_EQ(bytes, old);
            continue;
        }
        std::string expected;
        for (std::size_t i = 0; i < c.records_in_file; ++i) expected += line(record75);
        EXPECT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes == expected) << "not the first " << c.records_in_file << " records";
    }
}

// A FIFO, a pipe or a device takes the table as it comes: no record is
// written out on its own and nothing is ever cut.
TEST(FileChannel, APipeIsWrittenThroughAndNeverCut) {
    Fake f;
    f.platform.file("TALPO.OUT").pipe = true;
    open_file_channel(f.rt, 1, "TALPO.OUT");
    const platform::Handle h = f.platform.handle_of("TALPO.OUT");
    for (int i = 0; i < 300; ++i) write_text(f.rt, 1, record75);
    close_quietly(f.rt);
    std::vector<std::size_t> sizes;
    for (const std::string& w : f.platform.writes(h)) sizes.push_back(w.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{16384, 300 * 77 - 16384}));
    EXPECT_EQ(f.platform.count(Op::truncate), 0u);
}

// A pipe cannot be cut back, so a record that fails while its buffer goes
// out must leave none of its bytes behind: after the failure the closing
// writes out only whole records, each with its line end.
TEST(FileChannel, APipeAfterAFailedWriteOutEndsInWholeRecords) {
    const struct {
        const char* what;
        std::vector<FakePlatform::Fault> faults;
        int failing_record;
        std::size_t records_out;
    } cases[] = {
        // 212 records and 60 bytes of the 213th fill the buffer.
        {"the first block fails", {Fault::fail(Op::write, 1, SysError::io_error)}, 213, 212},
        {"the first block goes out short", {Fault::short_write(1, 100, SysError::no_space)}, 213, 212},
        {"the second block fails", {Fault::fail(Op::write, 2, SysError::io_error)}, 426, 425},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fake f;
        f.platform.file("TALPO.OUT").pipe = true;
        f.platform.faults = c.faults;
        open_file_channel(f.rt, 1, "TALPO.OUT");
        const platform::Handle h = f.platform.handle_of("TALPO.OUT");
        int failed_at = 0;
        for (int i = 1; i <= 500 && failed_at == 0; ++i) {
            if (outcome([&] { write_text(f.rt, 1, record75); }) != "ok") failed_at = i;
        }
        EXPECT_EQ(failed_at, c.failing_record);
        close_quietly(f.rt);
        std::string sent;
        for (const std::string& w : f.platform.writes(h)) sent += w;
        std::string expected;
        for (std::size_t i = 0; i < c.records_out; ++i) expected += line(record75);
        EXPECT_EQ(sent.size(), expected.size());
        EXPECT_TRUE(sent == expected) << "not " << c.records_out << " whole records";
    }
}

// A write-out that waits (a full pipe) and is cut short by the interrupt
// ends the run with KO-05 at the record it belongs to, and leaves what a
// failed write-out leaves: the records before it, the rest of them written
// out at the closing (a pipe gets them in one piece), and a file cut back to
// whole records.
TEST(FileChannel, AWriteOutCutShortByTheInterruptIsKO05AndLeavesWholeRecords) {
    struct Case {
        const char* what;
        bool pipe;
        int records;  // written before the closing, if none fails
        Fault fault;
        int failing_record;  // 0: none
        std::vector<std::string> close_reports;
        std::size_t records_in_file;
    };
    const Case cases[] = {
        // Record 214 fills the buffer; the write-out is cut after 100 bytes.
        {"a file, mid-buffer", false, 300, Fault::interrupt(Op::write, 2, 100), 214, {}, 213},
        {"a pipe, mid-buffer", true, 300, Fault::interrupt(Op::write, 1, 100), 213, {}, 212},
        {"a pipe, before any byte", true, 300, Fault::interrupt(Op::write, 1), 213, {}, 212},
        // The closing's own write-out: told as the interrupt, and the file cut
        // back to the last record the cut write finished.
        {"a file, at the closing", false, 10, Fault::interrupt(Op::write, 2, 100), 0, {"KO-05"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake f;
        f.platform.file("TALPO.OUT").pipe = c.pipe;
        f.platform.faults = {c.fault};
        open_file_channel(f.rt, 1, "TALPO.OUT");
        int failed_at = 0;
        std::string failure = "ok";
        for (int i = 1; i <= c.records && failed_at == 0; ++i) {
            failure = outcome([&] { write_text(f.rt, 1, record75); });
            if (failure != "ok") failed_at = i;
        }
        EXPECT_EQ(failed_at, c.failing_record);
        EXPECT_EQ(failure, failed_at ? "KO-05" : "ok");
        close_failures.clear();
        close_all_channels(f.rt, collect);
        EXPECT_EQ(close_failures, c.close_reports);
        const std::string& bytes = f.platform.file("TALPO.OUT").bytes;
        std::string expected;
        for (std::size_t i = 0; i < c.records_in_file; ++i) expected += line(record75);
        EXPECT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes == expected) << "not the first " << c.records_in_file << " records";
    }
}

// A FIFO's open waits for a reader; the interrupt that ends the wait ends
// the run before anything is written, and nothing is created instead.
TEST(FileChannel, AnInterruptWhileTheOpenWaitsIsKO05AndWritesNothing) {
    Fake f;
    f.platform.file("TALPO.OUT").pipe = true;
    f.platform.faults = {Fault::interrupt(Op::open, 1)};
    EXPECT_EQ(outcome([&] { open_file_channel(f.rt, 1, "TALPO.OUT"); }), "KO-05");
    EXPECT_EQ(f.platform.count(Op::open), 1u);
    close_failures.clear();
    close_all_channels(f.rt, collect);
    EXPECT_TRUE(close_failures.empty());
    EXPECT_EQ(f.platform.count(Op::write), 0u);
}

TEST(FileChannel, AFailureWhileClosingIsReportedAndTheClosingGoesOn) {
    struct Case {
        const char* what;
        FakePlatform::Fault fault;
        const char* report;
        bool close_called;
    };
    const Case cases[] = {
        {"write-out fails", Fault::fail(Op::write, 2, SysError::no_space), "IO-09 No space left on device", false},
        {"close fails", Fault::fail(Op::close, 1, SysError::io_error), "IO-09 I/O error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake f;
        f.platform.standard_kind[1] = DeviceKind::other;
        f.platform.faults.push_back(c.fault);
        write_console(f.rt, "prompt");
        open_file_channel(f.rt, 1, "TALPO.OUT");
        const platform::Handle h = f.platform.handle_of("TALPO.OUT");
        write_text(f.rt, 1, "first");
        write_text(f.rt, 1, "second");
        close_failures.clear();
        close_all_channels(f.rt, collect);
        EXPECT_EQ(close_failures, std::vector<std::string>{c.report});
        EXPECT_EQ(f.platform.output, line("prompt"));  // the console side was still closed
        // A handle whose buffer could not be written out is left to the system.
        EXPECT_EQ(f.platform.count(Op::close, h), c.close_called ? 1u : 0u);
        EXPECT_EQ(f.rt.find(1), nullptr);
    }
}

TEST(FileChannel, ClosingGoesNewestFirst) {
    Fake f;
    f.platform.standard_kind[1] = DeviceKind::other;
    write_console(f.rt, "prompt");
    open_file_channel(f.rt, 1, "TALPO.OUT");
    open_file_channel(f.rt, 2, "SECOND");
    write_text(f.rt, 1, "a");
    write_text(f.rt, 2, "b");
    write_text(f.rt, 1, "c");
    write_text(f.rt, 2, "d");
    f.platform.calls.clear();
    const platform::Handle h1 = f.platform.handle_of("TALPO.OUT"), h2 = f.platform.handle_of("SECOND");
    close_quietly(f.rt);
    std::vector<std::pair<Op, platform::Handle>> order;
    for (const auto& call : f.platform.calls)
        if (call.op == Op::write || call.op == Op::close) order.emplace_back(call.op, call.handle);
    EXPECT_EQ(order, (std::vector<std::pair<Op, platform::Handle>>{
                         {Op::write, h2}, {Op::close, h2}, {Op::write, h1}, {Op::close, h1}, {Op::write, 1}}));
}

TEST(FileChannel, ConnectingTheSameChannelAgainClosesTheOldConnection) {
    Fake f;
    open_file_channel(f.rt, 1, "A");
    write_text(f.rt, 1, "a1");
    write_text(f.rt, 1, "a2");
    open_file_channel(f.rt, 1, "B");
    write_text(f.rt, 1, "b1");
    close_quietly(f.rt);
    EXPECT_EQ(f.platform.file("A").bytes, line("a1") + line("a2"));
    EXPECT_EQ(f.platform.file("B").bytes, line("b1"));
}

TEST(ConsoleChannel, TheMinusThreeVariableSendsThePromptsToAFile) {
    Fake f;
    f.platform.env = {"-3=prompts.txt"};
    write_console(f.rt, " first");
    write_console(f.rt, " second");
    close_quietly(f.rt);
    EXPECT_EQ(f.platform.output, "");
    EXPECT_EQ(f.platform.file("prompts.txt").bytes, line(" first") + line(" second"));
}

TEST(ConsoleChannel, TheMinusTwoVariableTakesTheAnswersFromAFile) {
    Fake f;
    f.platform.env = {"-2=answers"};
    f.platform.file("answers").bytes = "3\r\n";
    begin_transfer(f.rt, Direction::read);
    EXPECT_EQ(f.rt.current->name, f.platform.absolute("answers"));
    EXPECT_EQ(f.rt.current->attributes.action, ChannelAction::readwrite);
}

// The name a console side's variable holds is a name like any other: a
// variable of that name redirects it once more, and only once.
TEST(ConsoleChannel, TheNameTheVariableHoldsIsLookedUpOnceMore) {
    struct Case {
        std::vector<std::string> env;
        const char* file;
    };
    const Case cases[] = {
        {{"-3=redir", "REDIR=bar.txt"}, "bar.txt"},
        {{"-3=prompts.txt"}, "prompts.txt"},
        {{"-3=one", "ONE=two", "TWO=three"}, "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Fake f;
        f.platform.env = c.env;
        write_console(f.rt, " first");
        close_quietly(f.rt);
        EXPECT_EQ(f.platform.output, "");
        EXPECT_EQ(f.platform.file(c.file).bytes, line(" first"));
        EXPECT_EQ(f.platform.files.size(), 1u);
    }
    Fake f;
    f.platform.env = {"-2=ans", "ANS=in.txt"};
    f.platform.file("in.txt").bytes = "3\r\n";
    begin_transfer(f.rt, Direction::read);
    EXPECT_EQ(f.rt.current->name, f.platform.absolute("in.txt"));
    EXPECT_FALSE(f.platform.has_file("ans"));
}

// File channel 1 opens a FIFO for writing only; the console input side,
// which reads it, opens it for reading and writing as before, without
// waiting for a writer.
TEST(ConsoleChannel, AFifoTakingOutputIsOpenedForWritingOnlyAndOneGivingAnswersIsNot) {
    TempDir dir;
    const std::string answers = dir.file("answers.fifo");
    const std::string table = dir.file("table.fifo");
    ASSERT_EQ(mkfifo(answers.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(table.c_str(), 0644), 0);
    const int reader = ::open(table.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    setenv("-2", answers.c_str(), 1);
    platform::PosixPlatform platform;
    unsetenv("-2");
    Runtime rt(platform);
    begin_transfer(rt, Direction::read);
    const auto mode = [&](std::int32_t channel) {
        return fcntl(static_cast<int>(rt.find(channel)->stream->handle), F_GETFL) & O_ACCMODE;
    };
    EXPECT_EQ(mode(-2), O_RDWR);
    open_file_channel(rt, 1, table);
    EXPECT_EQ(mode(1), O_WRONLY);
    close_quietly(rt);
    ::close(reader);
}

TEST(ConsoleChannel, AnUnconnectedNumberedChannelIsConnectedOnTheSpot) {
    Fake f;
    f.platform.env = {"7=seven.txt"};
    write_text(f.rt, 7, "by the variable");
    write_text(f.rt, 6, "to the console");
    write_text(f.rt, 8, "by the default name");
    close_quietly(f.rt);
    EXPECT_EQ(f.platform.file("seven.txt").bytes, line("by the variable"));
    EXPECT_EQ(f.platform.output, line("to the console"));
    EXPECT_EQ(f.platform.file("CHANNEL.008").bytes, line("by the default name"));
    EXPECT_FALSE(f.platform.has_file("CHANNEL.006"));
    // Channel 5 reads from the console's input side; channel 6 read is a file.
    EXPECT_EQ(begin_transfer(f.rt, 5, Direction::read).channel, -2);
    end_transfer(f.rt);
    EXPECT_EQ(begin_transfer(f.rt, 9, Direction::read).channel, 9);
    end_transfer(f.rt);
    EXPECT_FALSE(f.platform.has_file("CHANNEL.005"));
    EXPECT_TRUE(f.platform.has_file("CHANNEL.009"));
}

// The status numbers and texts a report of IO-09 carries, status 2 included,
// which no operation of this layer sets.
TEST(FileStream, EachStatusHasItsNumberAndText) {
    struct Case {
        int number;
        StreamStatus status;
        std::string_view text;
    };
    const Case cases[] = {
        {0, StreamStatus::ok, ""},
        {1, StreamStatus::disk_full, "disk full"},
        {2, StreamStatus::invalid_record, "invalid record"},
        {3, StreamStatus::out_of_memory, "out of memory"},
        {4, StreamStatus::bad_operation, "bad operation"},
        {5, StreamStatus::end_of_file, "end of file"},
        {6, StreamStatus::record_truncated, "record truncated"},
    };
    for (const Case& c : cases) {
        FileStream s;
        s.status = c.status;
        EXPECT_EQ(static_cast<int>(c.status), c.number);
        EXPECT_EQ(s.status_text(), c.text);
    }
    FileStream s;
    fail_system(s, platform::SysError::no_space);
    EXPECT_EQ(s.status_text(), "No space left on device");
}

TEST(ConsoleChannel, UnbufferedOnACharacterDeviceAndBufferedOnAFileOrPipe) {
    struct Case {
        DeviceKind kind;
        std::vector<std::string> writes_before_close;
        std::vector<std::string> writes_after_close;
    };
    const std::string all = line(" ENTER") + line("") + line(" enter");
    const Case cases[] = {
        {DeviceKind::character, {" ENTER", "\r\n", "\r\n", " enter", "\r\n"}, {}},
        {DeviceKind::unknown, {" ENTER", "\r\n", "\r\n", " enter", "\r\n"}, {}},
        {DeviceKind::other, {}, {all}},
    };
    for (const Case& c : cases) {
        Fake f;
        f.platform.standard_kind[1] = c.kind;
        write_console(f.rt, " ENTER");
        write_console(f.rt, "");
        write_console(f.rt, " enter");
        EXPECT_EQ(f.platform.writes(1), c.writes_before_close) << static_cast<int>(c.kind);
        f.platform.calls.clear();
        close_quietly(f.rt);
        EXPECT_EQ(f.platform.writes(1), c.writes_after_close) << static_cast<int>(c.kind);
        EXPECT_EQ(f.platform.output, all);
    }
}

TEST(ConsoleChannel, FlushingWritesOutWhatTheOutputSideHolds) {
    Fake f;
    f.platform.standard_kind[1] = DeviceKind::other;
    flush_console_output(f.rt);  // not connected yet: nothing
    write_console(f.rt, "held");
    EXPECT_EQ(f.platform.output, "");
    flush_console_output(f.rt);
    EXPECT_EQ(f.platform.output, line("held"));
}

TEST(ConsoleChannel, AnInvalidStandardOutputFailsTheFirstPrompt) {
    Fake f;
    f.platform.standard_invalid[1] = true;
    EXPECT_EQ(outcome([&] { write_console(f.rt, "prompt"); }), "IO-09 unknown error");
}

TEST(ConsoleChannel, StartUpIsDoneOnceAndMakesTheStandardHandlesBinary) {
    Fake f;
    write_console(f.rt, "a");
    write_console(f.rt, "b");
    EXPECT_EQ(f.platform.count(Op::set_binary), 3u);
    EXPECT_EQ(f.platform.count(Op::device_kind), 3u);
}

TEST(ConsoleChannel, AKeyboardInterruptEndsTheWriteOperationWithKO05AfterItsRecord) {
    Fake f;
    write_console(f.rt, "before");
    f.platform.interrupt_at_io = true;
    EXPECT_EQ(outcome([&] { write_console(f.rt, "during"); }), "KO-05");
    EXPECT_EQ(f.platform.output, line("before") + line("during"));
}

// No interrupt is lost: one that came between operations ends the next one
// with KO-05, after its record.
TEST(ConsoleChannel, AKeyboardInterruptBetweenOperationsEndsTheNextOneAfterItsRecord) {
    Fake f;
    write_console(f.rt, "before");
    f.platform.interrupt = true;
    EXPECT_EQ(outcome([&] { write_console(f.rt, "after"); }), "KO-05");
    EXPECT_EQ(f.platform.output, line("before") + line("after"));
}

// --- runs of whole records in one call, against one record at a time ---

// Record i of a table-like run: 75 characters that differ from every other's.
std::string numbered_record(int i) {
    const std::string n = std::to_string(i);
    return std::string(75 - n.size(), '.') + n;
}

// What a run leaves: its outcome, every call on the file's handle (writes
// with their bytes, cuts with their offsets) and the file after the closing,
// with the closing's own reports.
struct Trace {
    std::string outcome;
    std::vector<std::string> calls;
    std::string file;
    std::vector<std::string> close_reports;
    bool operator==(const Trace&) const = default;
};

constexpr int run_records = 1000;

// runs empty: one write operation per record; else write_lines with runs of
// those lengths, one after another, ending at the first failure.
Trace trace_of(const std::vector<int>& runs, const std::vector<Fault>& faults, int interrupt_at_write = 0,
               int interrupt_before_run = -1) {
    Fake f;
    f.platform.file("TALPO.OUT").bytes = std::string(100000, 'o');  // longer than the table: the cut shows
    f.platform.faults = faults;
    f.platform.interrupt_at_write = interrupt_at_write;
    open_file_channel(f.rt, 1, "TALPO.OUT");
    const platform::Handle h = f.platform.handle_of("TALPO.OUT");
    std::string lines;
    for (int i = 0; i < run_records; ++i) lines += line(numbered_record(i));
    Trace t;
    t.outcome = outcome([&] {
        if (runs.empty()) {
            for (int i = 0; i < run_records; ++i) {
                if (i == interrupt_before_run) f.platform.interrupt = true;
                write_text(f.rt, 1, numbered_record(i));
            }
            return;
        }
        std::size_t at = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (static_cast<int>(k) == interrupt_before_run) f.platform.interrupt = true;
            const auto n = static_cast<std::size_t>(runs[k]);
            write_lines(f.rt, 1, lines.data() + at * 77, n, 77);
            at += n;
        }
    });
    close_failures.clear();
    close_all_channels(f.rt, collect);
    t.close_reports = close_failures;
    for (const FakePlatform::Call& c : f.platform.calls) {
        if (c.handle != h) continue;
        if (c.op == Op::write) t.calls.push_back("write " + std::to_string(c.size) + " " + c.text);
        if (c.op == Op::truncate) t.calls.push_back("cut at " + std::to_string(c.size));
    }
    t.file = f.platform.file("TALPO.OUT").bytes;
    return t;
}

const std::vector<std::vector<int>> chunkings = {
    {run_records},
    {1, 999},
    // Runs that end just before, on and just after a write-out.
    {1, 212, 1, 213, 300, 273},
    {3, 2, 500, 17, 478},
};

TEST(FileChannel, RunsOfRecordsWriteWhatOneRecordAtATimeWrites) {
    const Trace one_at_a_time = trace_of({}, {});
    EXPECT_EQ(one_at_a_time.outcome, "ok");
    // The first record alone, then write-outs of 16384 bytes from offset 77.
    ASSERT_GE(one_at_a_time.calls.size(), 3u);
    EXPECT_EQ(one_at_a_time.calls[0].substr(0, 9), "write 77 ");
    EXPECT_EQ(one_at_a_time.calls[1], "cut at 77");
    EXPECT_EQ(one_at_a_time.calls[2].substr(0, 12), "write 16384 ");
    for (const std::vector<int>& runs : chunkings) {
        SCOPED_TRACE(runs.size());
        EXPECT_TRUE(trace_of(runs, {}) == one_at_a_time);
    }
}

// Every write-out and the cut failing in every way: the same report, the
// same calls and the same whole-record prefix left in the file.
TEST(FileChannel, RunsOfRecordsFailAsOneRecordAtATimeFails) {
    const auto no_space = SysError::no_space;
    int failed = 0;
    // Writes 1 to 5 are the run's, 6 the closing's.
    for (int nth = 1; nth <= 6; ++nth) {
        const std::vector<std::vector<Fault>> fault_sets = {
            {Fault::fail(Op::write, nth, SysError::io_error)},
            {Fault::fail(Op::write, nth, no_space, true)},
            {Fault::short_write(nth, 100)},
            {Fault::short_write(nth, 16300)},
            {Fault::short_write(nth, 100, no_space), Fault::fail(Op::write, nth + 1, no_space, true)},
            {Fault::fail(Op::write, nth, no_space, true), Fault::fail(Op::truncate, 2, SysError::io_error)},
        };
        for (std::size_t k = 0; k < fault_sets.size(); ++k) {
            SCOPED_TRACE("write " + std::to_string(nth) + ", faults " + std::to_string(k));
            const Trace want = trace_of({}, fault_sets[k]);
            failed += want.outcome != "ok";
            for (const std::vector<int>& runs : chunkings) {
                const Trace got = trace_of(runs, fault_sets[k]);
                EXPECT_EQ(got.outcome, want.outcome);
                EXPECT_EQ(got.close_reports, want.close_reports);
                EXPECT_TRUE(got == want) << "runs of " << runs.size();
            }
        }
    }
    // All but the closing's and the short writes of the 77-byte first record.
    EXPECT_EQ(failed, 5 * 6 - 2);
    const std::vector<Fault> cut_fails = {Fault::fail(Op::truncate, 1, SysError::io_error)};
    for (const std::vector<int>& runs : chunkings) EXPECT_TRUE(trace_of(runs, cut_fails) == trace_of({}, cut_fails));
}

// An interrupt that comes during a write-out ends the run after the record
// then in progress, as it ends one record at a time; one that comes between
// two runs ends the next run within one write-out: at most 214 records after
// the first of that run (a buffer's worth and the one in progress).
TEST(FileChannel, AnInterruptEndsARunWithinOneWriteOut) {
    for (int nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE(nth);
        const Trace want = trace_of({}, {}, nth);
        EXPECT_EQ(want.outcome, "KO-05");
        for (const std::vector<int>& runs : chunkings) EXPECT_TRUE(trace_of(runs, {}, nth) == want);
    }
    const std::vector<int> runs = {1, 212, 1, 213, 300, 273};
    int first = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(k);
        const Trace got = trace_of(runs, {}, 0, static_cast<int>(k));
        EXPECT_EQ(got.outcome, "KO-05");
        const std::size_t records = got.file.size() / 77;
        EXPECT_EQ(got.file.size() % 77, 0u);
        EXPECT_GE(records, static_cast<std::size_t>(first + 1));
        EXPECT_LE(records, static_cast<std::size_t>(first + std::min(runs[k], 214)));
        std::string expected;
        for (std::size_t i = 0; i < records; ++i) expected += line(numbered_record(static_cast<int>(i)));
        EXPECT_TRUE(got.file == expected);
        first += runs[k];
    }
}

}  // namespace
}  // namespace talpo
