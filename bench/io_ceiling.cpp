// The I/O ceiling for the whole-program benchmark: the table's bytes, taken
// from a finished table, written to TALPO.OUT in large writes, with nothing
// computed. Reads the answers as the program would.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) return 2;  // --from TABLE
    char answers[64];
    while (read(0, answers, sizeof answers) > 0) {
    }
    const int from = open(argv[2], O_RDONLY);
    const int to = open("TALPO.OUT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (from < 0 || to < 0) return 1;
    constexpr std::size_t chunk = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[chunk]);
    for (;;) {
        const ssize_t n = read(from, buffer.get(), chunk);
        if (n < 0) return 1;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w <= 0) return 1;
            done += w;
        }
    }
    return close(to) == 0 ? 0 : 1;
}
