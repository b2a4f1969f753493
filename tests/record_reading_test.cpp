// Record reading: where a console line ends, what becomes of its line end,
// of an over-long line and of byte 26, and when end of input is met.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "textio/channels.h"
#include "textio/record_reading.h"
#include "textio/runtime.h"

namespace talpo {
namespace {

using fake::FakePlatform;
using fake::outcome;
using platform::DeviceKind;
using platform::SysError;

// Members are constructed in declaration order, so the platform has to stay above the Runtime
// built over it.
struct Fake {
    FakePlatform platform;
    Runtime rt{platform};
};

// Every record of the console input side, then how reading ended: "<IO-09
// end of file>" and, for the read after it, "<IO-16>".
std::vector<std::string> console_records(Fake& f) {
    // One transfer covers all the reads below, because IO-16 is the answer to reading on after end
    // of file within the same operation.
    begin_transfer(f.rt, Direction::read);
    std::vector<std::string> out;
    // The bound only stops a reader that never reports an end; the longest cases need four rounds,
    // two records and two outcomes.
    for (int i = 0; i < 12; ++i) {
        std::string r;
        std::string o = outcome([&] { r = std::string(read_record(f.rt)); });
        if (o == "ok") {
            out.push_back(r);
            continue;
        }
        out.push_back("<" + o + ">");
        // The first end of file lets the loop go round once more, to show what the next read
        // gives; IO-16 or another failure ends it at once.
        if (o != "IO-09 end of file") break;
    }
    return out;
}

const std::string eof = "<IO-09 end of file>";
const std::string after = "<IO-16>";
using Records = std::vector<std::string>;

// Device kind other selects the buffered side, where line ends are found in a stream of bytes: a
// CR counts as part of a line end only if LF follows, and byte 26 ends the input but still
// delivers the characters before it.
TEST(RecordReading, BufferedFromAFileOrPipe) {
    struct Case {
        const char* what;
        std::string input;
        Records expected;
    };
    // A record holds at most 1024 characters. Of 1500 the last 476 are dropped up to the line end,
    // so the following record is "next"; exactly 1024 with CR LF fit whole.
    const std::string x1500(1500, 'x'), x1024(1024, 'x');
    // The literals are split after \x1a because a hex escape would otherwise take in the digits
    // behind it. In the refill case 127 characters and the CR fill the 128 bytes, so the LF is the
    // first byte of the second refill.
    const Case cases[] = {
        {"CR LF and LF alike", "12\r\n34\n", {"12", "34", eof, after}},
        {"last line without line end", "12\n34", {"12", "34", eof, after}},
        {"empty input", "", {eof, after}},
        {"empty lines", "\n\r\n", {"", "", eof, after}},
        {"CR before other than LF", "a\rb\n", {"a\rb", eof, after}},
        {"CR as the last byte", "a\r", {"a\r", eof, after}},
        {"byte 26 at the start", "\x1a" "12\n", {eof, after}},
        {"byte 26 inside a record", "12\x1a" "34\n", {"12", eof, after}},
        {"byte 26 at the start of the second", "12\n\x1a", {"12", eof, after}},
        {"1500 characters", x1500 + "\nnext\n", {x1024, "next", eof, after}},
        {"1024 characters and CR LF", x1024 + "\r\nnext", {x1024, "next", eof, after}},
        {"CR LF across a refill", std::string(127, 'y') + "\r\nz\n", {std::string(127, 'y'), "z", eof, after}},
    };
    for (const Case& c : cases) {
        Fake f;
        f.platform.standard_kind[0] = DeviceKind::other;
        f.platform.set_input(c.input);
        EXPECT_EQ(console_records(f), c.expected) << c.what;
    }
}

TEST(RecordReading, BufferedReadsRefillTheirOwn128Bytes) {
    Fake f;
    f.platform.standard_kind[0] = DeviceKind::other;
    f.platform.set_input(std::string(300, 'q') + "\n");
    console_records(f);
    // These are the sizes asked for, not those received: the third read still asks for 128 though
    // only 45 bytes remain. The read answered with IO-16 adds no fifth entry.
    std::vector<std::size_t> sizes;
    for (const auto& call : f.platform.calls)
        if (call.op == FakePlatform::Op::read) sizes.push_back(call.size);
    // 301 bytes in three refills, then the read that finds the end of the data.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{128, 128, 128, 128}));
}

// Here each read hands over one line, so the rules differ from the buffered side: a CR at the end
// of a read is a line end, and an LF opening the next read is dropped as its other half. Byte 26
// anywhere in the line discards the whole line, and 1500 characters come as two records, 1024 and
// 476, with nothing lost.
TEST(RecordReading, UnbufferedFromAnInteractiveConsole) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;  // what each read hands over
        Records expected;
    };
    const std::string x1500(1500, 'x');
    const Case cases[] = {
        {"CR LF", {"12\r\n", "34\r\n"}, {"12", "34", eof, after}},
        {"a lone CR as the last byte", {"12\r"}, {"12", eof, after}},
        {"a CR LF cut after its CR", {"12\r", "\n34\r\n"}, {"12", "34", eof, after}},
        {"a lone LF as the next read", {"12\r", "\n", "34\r\n"}, {"12", "34", eof, after}},
        {"CR before other than LF", {"a\rb\r\n"}, {"a\rb", eof, after}},
        {"no line end", {"ab"}, {"ab", eof, after}},
        {"byte 26 at the start", {"\x1a\r\n"}, {eof, after}},
        {"byte 26 inside the line", {"12\x1a" "34\r\n", "56\r\n"}, {eof, after}},
        {"nothing at all", {}, {eof, after}},
        {"1500 characters", {x1500 + "\r\n"}, {x1500.substr(0, 1024), x1500.substr(1024), eof, after}},
    };
    for (const Case& c : cases) {
        Fake f;
        // Each call queues a chunk of its own, which keeps the cuts between reads where the case
        // puts them. The device kind stays at the fake's default.
        for (const std::string& r : c.reads) f.platform.set_input(r);
        EXPECT_EQ(console_records(f), c.expected) << c.what;
    }
}

TEST(RecordReading, AFailedReadIsIO09WithItsTextAndAnInterruptedOneKO05) {
    struct Case {
        DeviceKind kind;
        FakePlatform::Chunk chunk;
        const char* expected;
    };
    const Case cases[] = {
        {DeviceKind::character, {"", SysError::io_error, false}, "<IO-09 I/O error>"},
        {DeviceKind::other, {"", SysError::permission_denied, false}, "<IO-09 Permission denied>"},
        {DeviceKind::character, {"", SysError::none, true}, "<KO-05>"},
        {DeviceKind::other, {"", SysError::none, true}, "<KO-05>"},
    };
    for (const Case& c : cases) {
        Fake f;
        f.platform.standard_kind[0] = c.kind;
        // A good line goes ahead of the failing chunk, so the failure is met by a later read and
        // not by the first one.
        f.platform.set_input("1\n");
        f.platform.input.push_back(c.chunk);
        begin_transfer(f.rt, Direction::read);
        EXPECT_EQ(outcome([&] { read_record(f.rt); }), "ok");
        // The buffered side has taken the whole first chunk already.
        EXPECT_EQ(console_records(f), (Records{c.expected})) << static_cast<int>(c.kind);
    }
}

TEST(RecordReading, TheScratchRecordIsItsOne64CharacterRecord) {
    Fake f;
    ScratchRecord s;
    s.text.fill(' ');
    // The one digit amid blanks shows that leading and trailing blanks are both kept: 10 + 1 + 53
    // = 64 characters.
    s.text[10] = '7';
    begin_scratch_transfer(f.rt, s, Direction::read);
    EXPECT_EQ(read_record(f.rt), std::string(10, ' ') + "7" + std::string(53, ' '));
    EXPECT_EQ(outcome([&] { read_record(f.rt); }), "IO-09 end of file");
    EXPECT_EQ(outcome([&] { read_record(f.rt); }), "IO-16");
    // Each operation starts again at its one record.
    begin_scratch_transfer(f.rt, s, Direction::read);
    EXPECT_EQ(read_record(f.rt).size(), 64u);
    // The scratch record is served from memory, so neither transfer may touch the console.
    EXPECT_EQ(f.platform.count(FakePlatform::Op::read), 0u);
}

}  // namespace
}  // namespace talpo
