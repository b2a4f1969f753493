// The I/O ceilings of the whole-program benchmark: as many bytes as the table
// has, written to TALPO.OUT with nothing computed and nothing read, after
// reading the answers as the program would.
//
//   talpo-io-ceiling plain BYTES      16 KiB writes from offset 0
//   talpo-io-ceiling specified BYTES  the channel's own pattern: the first
//                                     77-byte record alone and the file cut
//                                     after it, then 16384-byte writes
//
// The bytes are lines of 77 like the table's; what they say does not matter
// to the file system.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t block = 16384;
constexpr std::size_t line = 77;

bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool specified = std::strcmp(argv[1], "specified") == 0;
    if (!specified && std::strcmp(argv[1], "plain") != 0) return 2;
    std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    char answers[64];
    while (read(0, answers, sizeof answers) > 0) {
    }
    // Two blocks' worth of lines, so that a block can start anywhere in a line.
    static char text[2 * block + line];
    for (std::size_t i = 0; i < sizeof text; ++i)
        text[i] = i % line == line - 2 ? '\r' : i % line == line - 1 ? '\n' : '7';
    const int fd = open("TALPO.OUT", O_RDWR | O_CREAT, 0666);
    if (fd < 0) return 1;
    std::size_t at = 0;  // offset in the file
    if (specified && bytes >= line) {
        if (!write_all(fd, text, line) || ftruncate(fd, line) != 0) return 1;
        at = line;
        bytes -= line;
    }
    while (bytes > 0) {
        const std::size_t n = bytes < block ? bytes : block;
        if (!write_all(fd, text + at % line, n)) return 1;
        at += n;
        bytes -= n;
    }
    return close(fd) == 0 ? 0 : 1;
}
