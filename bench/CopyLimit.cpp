// The copy limit of a conversion: reads a file in 4 MiB blocks and writes every block `times`
// times to a new file, so it reads what a conversion reads and writes as many bytes as the
// conversion writes, with nothing computed in between.
// Usage: copy_limit INPUT OUTPUT TIMES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: copy_limit INPUT OUTPUT TIMES\n");
        return 2;
    }
    const int times = std::atoi(argv[3]);
    const int in = open(argv[1], O_RDONLY);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || times < 1) {
        std::perror("copy_limit");
        return 1;
    }
    constexpr size_t Block = 4 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(Block);
    for (;;) {
        const ssize_t n = read(in, buffer.get(), Block);
        if (n < 0) {
            std::perror("copy_limit: read");
            return 1;
        }
        if (n == 0) break;
        for (int k = 0; k < times; ++k) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out, buffer.get() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    std::perror("copy_limit: write");
                    return 1;
                }
                done += w;
            }
        }
    }
    return close(out) == 0 ? 0 : 1;
}
