// Free-format output and input: record assembly, and the read operation over
// console lines and the scratch record.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "fake_platform.h"
#include "textio/channels.h"
#include "textio/free_format_input.h"
#include "textio/free_format_output.h"
#include "convert/round_trip.h"
#include "textio/runtime.h"

namespace talpo {
namespace {

using fake::FakePlatform;
using fake::outcome;
using platform::DeviceKind;

// Members are built in declaration order, and rt is constructed from platform, so platform must
// stay first. Each case makes its own Fake, so open channels and a reached end of input don't
// carry over to the next one.
struct Fake {
    FakePlatform platform;
    Runtime rt{platform};
};

// Standard input a file, standard output a character device.
Fake& with_input(Fake& f, const std::string& input) {
    f.platform.standard_kind[0] = DeviceKind::other;
    f.platform.set_input(input);
    return f;
}

// A record as the output bytes hold it, ended by CR LF. An empty record is therefore two bytes and
// not nothing.
std::string line(std::string_view text) { return std::string(text) + "\r\n"; }

// Closes the channels before it looks at the bytes, so that output a channel might still hold back
// is compared too. Call it when the test has written everything.
std::string console_bytes(Fake& f) {
    close_all_channels(f.rt, nullptr);
    return f.platform.output;
}

// --- output ---

TEST(FreeFormatOutput, TheTableRecordOfTheWorkedExample) {
    Fake f;
    open_file_channel(f.rt, 1, "TALPO.OUT");
    begin_output(f.rt, 1);
    put_double(f.rt, -6.0);
    put_double(f.rt, 1.0764e-17);
    put_double(f.rt, 1e-32);
    end_output(f.rt);
    // Each double takes 25 columns whatever its form, so the record is 3 * 25 + 2 = 77 bytes. The
    // file is compared with the channel still open: the first record has to be there as soon as
    // end_output returns.
    EXPECT_EQ(f.platform.file("TALPO.OUT").bytes,
              "      -6.0000000000000000  1.0764000000000000D-017  1.0000000000000000D-032\r\n");
}

// The cases pin the record length at 1024 columns. A double that doesn't fit moves whole to the
// next record, while a text is cut at the last column and goes on in the next. An empty list still
// writes one empty record.
TEST(FreeFormatOutput, ARecordEndsOnlyWhenSomethingDoesNotFitAndAtTheEndOfTheList) {
    const std::string field = "       1.0000000000000000";
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += field;
    struct Case {
        const char* what;
        void (*items)(Runtime&);
        std::string expected;
    };
    // Forty fields of 25 columns fill 1000 of the 1024; the 41st would end at column 1025, so it
    // opens a second record.
    const Case cases[] = {
        {"41 doubles", [](Runtime& rt) { for (int i = 0; i < 41; ++i) put_double(rt, 1.0); },
         line(forty) + line(field)},
        {"a text longer than the rest of the record",
         [](Runtime& rt) {
             put_text(rt, std::string(1000, 'a'));
             // 24 of the 30 characters fill columns 1001 to 1024, and the other 6 start the next
             // record.
             put_text(rt, std::string(30, 'b'));
         },
         line(std::string(1000, 'a') + std::string(24, 'b')) + line(std::string(6, 'b'))},
        {"a double after 1000 columns", [](Runtime& rt) {
             put_text(rt, std::string(1000, 'a'));
             // 1000 + 25 = 1025 is one column too many, and the field is not split, so the first
             // record ends short at 1000.
             put_double(rt, 1.0);
         },
         line(std::string(1000, 'a')) + line(field)},
        {"a double ending at the last column", [](Runtime& rt) {
             put_text(rt, std::string(999, 'a'));
             // 999 + 25 = 1024 fits exactly: a full record must not be ended early, nor be
             // followed by an empty one.
             put_double(rt, 1.0);
         },
         line(std::string(999, 'a') + field)},
        {"no items", [](Runtime&) {}, line("")},
        {"texts unchanged, blanks kept", [](Runtime& rt) {
             // Texts are joined with no separator between them, and an empty text adds nothing.
             put_text(rt, " ENTER ");
             put_text(rt, "");
             put_text(rt, "x ");
         },
         line(" ENTER x ")},
    };
    for (const Case& c : cases) {
        Fake f;
        begin_output(f.rt);
        c.items(f.rt);
        end_output(f.rt);
        EXPECT_EQ(console_bytes(f), c.expected) << c.what;
    }
}

TEST(FreeFormatOutput, TheScratchRecordHoldsTheFieldThenBlanksUpTo64) {
    Fake f;
    ScratchRecord s;
    // The filler shows whether the write really blanks the tail: a '#' left after the 25 columns
    // of the field would fail the comparison, which expects 64 - 25 = 39 blanks.
    s.text.fill('#');
    begin_output(f.rt, s);
    put_double(f.rt, -6.0 + 6.0 / 7.0);
    end_output(f.rt);
    EXPECT_EQ(std::string(s.text.data(), 64), "      -5.1428571428571430" + std::string(39, ' '));
}

TEST(FreeFormatOutput, ASecondScratchRecordIsIO12AndTheFirstIsKept) {
    struct Case {
        const char* what;
        void (*items)(Runtime&);
        std::string first;
    };
    const std::string field = "       1.0000000000000000";
    // Three doubles need 75 columns. Two fit in 50, the third moves whole to a second record, and
    // the first is padded with 14 blanks. The text of 65 is cut after 64 and needs a second record
    // for one character.
    const Case cases[] = {
        {"three doubles", [](Runtime& rt) { for (int i = 0; i < 3; ++i) put_double(rt, 1.0); },
         field + field + std::string(14, ' ')},
        {"65 characters", [](Runtime& rt) { put_text(rt, std::string(65, 'c')); }, std::string(64, 'c')},
    };
    for (const Case& c : cases) {
        Fake f;
        ScratchRecord s;
        s.text.fill('#');
        begin_output(f.rt, s);
        c.items(f.rt);
        // The items run outside outcome, so the condition is expected from end_output and not from
        // the put that went past column 64. The text is compared afterwards because the first
        // record must survive the failure.
        EXPECT_EQ(outcome([&] { end_output(f.rt); }), "IO-12") << c.what;
        EXPECT_EQ(std::string(s.text.data(), 64), c.first) << c.what;
    }
}

// --- input ---

// One read operation of one integer item that holds 99 before it.
std::string read_integer(const std::string& input) {
    Fake f;
    with_input(f, input);
    // An answer of 99 therefore means that the read succeeded with a null value, which leaves the
    // item as it was.
    std::int32_t v = 99;
    const ReadItem items[] = {ReadItem::integer(v)};
    std::string o = outcome([&] { read_free_format(f.rt, items); });
    return o == "ok" ? std::to_string(v) : o;
}

TEST(FreeFormatInput, OneIntegerAnswer) {
    // A well-formed value of another kind (logical, text, complex) is IO-11, while a malformed
    // one, or a real for an integer, is IO-07. Form is judged before range: 99999999999x is IO-07,
    // not IO-37. A blank after "3*" makes null values, but a tab there is an error, though a
    // leading tab is skipped. The character 0x1a ends the input; its literal is split in two
    // because the escape would otherwise take the digit 1 as well.
    const std::pair<const char*, const char*> cases[] = {
        {"7\n", "7"},
        {"  7\n", "7"},
        {"\t7\n", "7"},
        {"+7\n", "7"},
        {"007\n", "7"},
        {"-0\n", "0"},
        {"7 3\n", "7"},
        {"7,3\n", "7"},
        {"7/\n", "7"},
        {"7)\n", "7"},
        {"1,5\n", "1"},
        {"\n   \n\t\n7\n", "7"},
        {",\n", "99"},
        {"/\n", "99"},
        {"2*7\n", "7"},
        {"3*\n", "99"},
        {"3* 7\n", "99"},
        {"3*,7\n", "99"},
        {"0*7\n", "IO-07"},
        {"-1*7\n", "IO-07"},
        {"*7\n", "IO-07"},
        {"3*\t7\n", "IO-07"},
        {"7.0\n", "IO-07"},
        {"7.\n", "IO-07"},
        {"7e0\n", "IO-07"},
        {"T\n", "IO-11"},
        {"f\n", "IO-11"},
        {".TRUE.\n", "IO-11"},
        {"'7'\n", "IO-11"},
        {"(1,2)\n", "IO-11"},
        {"( 1.5 , 2 )\n", "IO-11"},
        {"(1,\n", "IO-07"},
        {"(1 2)\n", "IO-07"},
        {"seven\n", "IO-07"},
        {"e7\n", "IO-07"},
        {"#\n", "IO-07"},
        {")\n", "IO-07"},
        {".\n", "IO-07"},
        {"2147483647\n", "2147483647"},
        {"-2147483648\n", "-2147483648"},
        {"2147483648\n", "IO-37"},
        {"-2147483649\n", "IO-37"},
        {"99999999999x\n", "IO-07"},
        {"", "IO-09 end of file"},
        {"\n \n", "IO-09 end of file"},
        {"1\x1a\n", "1"},
        {"\x1a" "1\n", "IO-09 end of file"},
    };
    for (auto [input, expected] : cases) EXPECT_EQ(read_integer(input), expected) << "input: " << input;
}

// One read operation of three integer items that hold 1, 2, 3 before it.
std::string read_three(const std::string& input) {
    Fake f;
    with_input(f, input);
    // Three different starting values, so that an item left alone by a null value or a slash shows
    // up in its own place.
    std::int32_t v[3] = {1, 2, 3};
    const ReadItem items[] = {ReadItem::integer(v[0]), ReadItem::integer(v[1]), ReadItem::integer(v[2])};
    std::string o = outcome([&] { read_free_format(f.rt, items); });
    if (o != "ok") return o;
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

TEST(FreeFormatInput, AListOfThreeIntegers) {
    // Reading goes on over further lines until the list is full, and a comma at the end of a line
    // makes no null value of its own. Repeats beyond the list are dropped (5*8 fills three items),
    // and a slash leaves the remaining items unchanged. A closing parenthesis is an error here
    // because an item is still waiting, whereas after the last item it is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"4 5 6\n", "4 5 6"},
        {"4,5,6,7\n", "4 5 6"},
        {"4,,6\n", "4 2 6"},
        {",,6\n", "1 2 6"},
        {"4\n5\n\n6\n", "4 5 6"},
        {"4,\n5 6\n", "4 5 6"},
        {"2*8 9\n", "8 8 9"},
        {"2* 9\n", "1 2 9"},
        {"5*8\n", "8 8 8"},
        {"3*\n", "1 2 3"},
        {"4/ 5 6\n", "4 2 3"},
        {"4 /\n5\n", "4 2 3"},
        {"4 5) 6\n", "IO-07"},
        {"4 5\n", "IO-09 end of file"},
    };
    for (auto [input, expected] : cases) EXPECT_EQ(read_three(input), expected) << "input: " << input;
}

TEST(FreeFormatInput, EachReadOperationStartsOnANewLine) {
    Fake f;
    // The 3 is left over when the first read is satisfied. It must be dropped with its line, so
    // the second read gets 5.
    with_input(f, "7 3\n5\n");
    std::int32_t a = 0, b = 0;
    const ReadItem first[] = {ReadItem::integer(a)};
    const ReadItem second[] = {ReadItem::integer(b)};
    read_free_format(f.rt, first);
    read_free_format(f.rt, second);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(outcome([&] { read_free_format(f.rt, first); }), "IO-09 end of file");
    // The end of input is reported once as such; reading on after it is a different condition.
    EXPECT_EQ(outcome([&] { read_free_format(f.rt, first); }), "IO-16");
}

TEST(FreeFormatInput, DoubleItemsAndRepeatsAcrossKinds) {
    struct Case {
        const char* input;
        const char* expected;  // "i d" or a condition
    };
    // A repeat count runs across item kinds: 2*7 gives the integer 7 and then the double 7. With
    // 2*7.5 the integer item comes first and refuses the value.
    const Case cases[] = {
        {"5 .5\n", "5 0.5"},
        {"-3 1.5D+02\n", "-3 150"},
        {"2*7\n", "7 7"},
        {"1 -0.0\n", "1 0"},
        {"1 1e309\n", "IO-38"},
        {"1 1.5E\n", "IO-07"},
        {"2*7.5\n", "IO-07"},
        {"1 .T.\n", "IO-11"},
        {"1 .5)\n", "1 0.5"},
    };
    for (const Case& c : cases) {
        Fake f;
        with_input(f, c.input);
        std::int32_t i = 0;
        // Negative at the start, so a double item that was never stored fails both the text and
        // the sign check below.
        double d = -1.0;
        const ReadItem items[] = {ReadItem::integer(i), ReadItem::real(d)};
        std::string o = outcome([&] { read_free_format(f.rt, items); });
        if (o == "ok") {
            char text[64];
            std::snprintf(text, sizeof text, "%d %.17g", i, d);
            o = text;
            // Compares the sign bit because -0.0 must come back as plus zero, and the two compare
            // equal as numbers.
            EXPECT_FALSE(std::signbit(d)) << c.input;
        }
        EXPECT_EQ(o, c.expected) << c.input;
    }
}

TEST(FreeFormatInput, AnInterruptEndsTheReadOperationWithKO05AfterItsValue) {
    Fake f;
    with_input(f, "7\n");
    std::int32_t v = 0;
    const ReadItem items[] = {ReadItem::integer(v)};
    f.platform.interrupt_at_io = true;
    EXPECT_EQ(outcome([&] { read_free_format(f.rt, items); }), "KO-05");
    // The interrupt is reported only after the item has been stored, so the value counts although
    // the operation failed.
    EXPECT_EQ(v, 7);
}

TEST(FreeFormatInput, AConsoleReadCutShortByTheInterruptIsKO05NotEndOfInput) {
    Fake f;
    // A read that gives no bytes and no error would pass for the end of input; the last member
    // marks it as cut short by the interrupt.
    f.platform.input.push_back(FakePlatform::Chunk{"", platform::SysError::none, true});
    std::int32_t v = 0;
    const ReadItem items[] = {ReadItem::integer(v)};
    EXPECT_EQ(outcome([&] { read_free_format(f.rt, items); }), "KO-05");
}

// --- the scratch record: the grid point through its own text ---

double bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

TEST(ScratchRoundTrip, APointComesBackAsItsPrintedText) {
    struct Case {
        double written;
        double read;
    };
    // The text keeps 16 significant digits here, so a point can move by one step either way. The
    // third prints as -5.7272727272727280, which lies nearer to the double ending in 7284 than to
    // the one written, and so moves away from zero.
    const Case cases[] = {
        {-6.0 + 6.0 / 7.0, -6.0 + 6.0 / 7.0},                          // unchanged
        {bits(0xC01124924924924AULL), bits(0xC011249249249249ULL)},    // one step nearer zero
        {-5.72727272727272751495775082730688154697418212890625, -5.72727272727272840313617052743211388587951660156250},
        {0.0, 0.0},
    };
    for (const Case& c : cases) {
        Fake f;
        ScratchRecord s;
        begin_output(f.rt, s);
        put_double(f.rt, c.written);
        end_output(f.rt);
        // Differs from every expected value, so a read that stored nothing would fail.
        double back = 1.0;
        const ReadItem items[] = {ReadItem::real(back)};
        read_free_format(f.rt, s, items);
        EXPECT_EQ(back, c.read) << c.written;
    }
}

// The table run rounds its grid points without the channels; that must be
// exactly what the write into the scratch record and the read back give.
TEST(ScratchRoundTrip, ThePureRoundTripIsTheScratchRecordsOwn) {
    // Chosen at the edges: both sides of the change of form at 2^-11 and at 10^6, signed zeros,
    // the smallest and largest magnitudes, and the values printed as words. The largest double
    // prints as 1.7976931348623160D+308, which is more than a double can hold.
    std::vector<double> values = {
        -6.0 + 6.0 / 7.0, bits(0xC01124924924924AULL), -0.2222222222222172, 0.0, -0.0, 4.9e-324,
        0x1p-11, std::nextafter(0x1p-11, 0.0), 999999.9999999999, 1e6, 1.7976931348623157e308,
        -1.7976931348623157e308, 0x1.ffffffffffffbp+1023, 0x1.ffffffffffffcp+1023, 2.2250738585072014e-308,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    };
    // A fixed seed gives the same values in each run. It must not be zero, since the shifts and
    // exclusive ors below would then yield zero for ever.
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;  // every exponent, every sign
    for (int i = 0; i < 4000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        values.push_back(bits(x));
    }
    for (double v : values) {
        Fake f;
        ScratchRecord s;
        double back = 0.0;
        // Write and read share one outcome, so a condition from either step is compared with the
        // status of the pure function.
        const std::string channel = outcome([&] {
            begin_output(f.rt, s);
            put_double(f.rt, v);
            end_output(f.rt);
            const ReadItem items[] = {ReadItem::real(back)};
            read_free_format(f.rt, s, items);
        });
        const RealScan pure = round_through_text(v);
        const std::string expected = pure.status == RealScan::Status::ok       ? "ok"
                                     : pure.status == RealScan::Status::syntax ? "IO-07"
                                                                               : "IO-38";
        ASSERT_EQ(channel, expected) << std::hexfloat << v;
        if (channel == "ok") {
            // Compared as bits, since an ordinary comparison would let -0.0 pass for 0.0. After a
            // failure only the conditions are compared.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(pure.value)) << v;
        }
    }
}

TEST(ScratchRoundTrip, ABlankScratchRecordIsIO09EndOfFile) {
    Fake f;
    ScratchRecord s;
    s.text.fill(' ');
    double d = 0.0;
    const ReadItem items[] = {ReadItem::real(d)};
    EXPECT_EQ(outcome([&] { read_free_format(f.rt, s, items); }), "IO-09 end of file");
    // The next operation on the scratch record starts again at its one record.
    std::memcpy(s.text.data(), "2.5", 3);
    // Unlike the console, where a read after the end of input is IO-16, the scratch record can be
    // read again. The copy leaves out the terminating null, so the number is followed by the
    // blanks from above.
    read_free_format(f.rt, s, items);
    EXPECT_EQ(d, 2.5);
}

TEST(PerPointPath, AllocatesNothingAndCallsThePlatformOnlyForAFullBuffer) {
    Fake f;
    open_file_channel(f.rt, 1, "TALPO.OUT");
    begin_output(f.rt, 1);
    put_double(f.rt, -6.0);
    end_output(f.rt);  // the first record goes out alone, with the cut
    // Opening the file and writing the first record do call the platform, so those calls are
    // forgotten before the steady state is measured.
    f.platform.calls.clear();
    ScratchRecord scratch;
    double b = -6.0, back = 0.0;
    const ReadItem items[] = {ReadItem::real(back)};
    test::counting = true;
    test::allocations = 0;
    // 200 records of 77 bytes stay within the 16384-byte buffer.
    for (int i = 0; i < 200; ++i) {
        // Runs from -5.97 up to about 0, so the text of b changes in length and form, but its
        // field stays 25 columns wide. The file gets 200 * 77 = 15400 bytes, which is why no write
        // to the platform is due.
        b = b + 0.03;
        begin_output(f.rt, scratch);
        put_double(f.rt, b);
        end_output(f.rt);
        read_free_format(f.rt, scratch, items);
        begin_output(f.rt, 1);
        put_double(f.rt, back);
        put_double(f.rt, back * 0.5);
        put_double(f.rt, back * back);
        end_output(f.rt);
    }
    // Counting stops before the checks, because the test library may allocate memory itself.
    test::counting = false;
    EXPECT_EQ(test::allocations, 0);
    EXPECT_TRUE(f.platform.calls.empty());
}

}  // namespace
}  // namespace talpo
