// Arbitrary bytes as console input to the read operation: the first byte
// chooses a buffered or an unbuffered console and the item list, the rest is
// what standard input hands over. Every outcome must be a value or an EarlyEnd.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "textio/free_format_input.h"
#include "textio/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talpo;
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    fake::FakePlatform p;
    if (mode & 1) {
        p.standard_kind[0] = platform::DeviceKind::other;
        p.set_input(input);
    } else {
        // An interactive console: one read per line, cut after each LF.
        std::size_t start = 0;
        while (start < input.size()) {
            std::size_t end = input.find('\n', start);
            end = end == std::string::npos ? input.size() : end + 1;
            p.set_input(input.substr(start, end - start));
            start = end;
        }
    }
    Runtime rt(p);

    std::int32_t integers[4] = {};
    double reals[4] = {};
    std::vector<ReadItem> items;
    const int count = 1 + ((mode >> 1) & 3);
    for (int i = 0; i < count; ++i)
        items.push_back((mode >> (3 + i)) & 1 ? ReadItem::real(reals[i]) : ReadItem::integer(integers[i]));

    // Read operations until the input is used up or refused.
    for (int op = 0; op < 64; ++op) {
        try {
            read_free_format(rt, items);
        } catch (const EarlyEnd&) {
            break;
        }
    }

    ScratchRecord scratch;
    for (std::size_t i = 0; i < scratch.text.size(); ++i) scratch.text[i] = i < input.size() ? input[i] : ' ';
    try {
        read_free_format(rt, scratch, items);
    } catch (const EarlyEnd&) {
    }
    return 0;
}
