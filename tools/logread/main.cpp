// tq-logread [-v] FILE…: prints the lines of day log files and of the
// writer's buffer file (log.mmap2, the lines a run left before they reached
// a day file); -v also prints each block's header. Exits with 1 when a file
// cannot be read whole.
#include <cstdio>
#include <cstring>
#include <string>

#include "TqLogReader.h"

int main(int argc, char** argv) {
    bool verbose = false;
    int status = 0;
    int files = 0;
    for (int n = 1; n < argc; ++n) {
        if (std::strcmp(argv[n], "-v") == 0) {
            verbose = true;
            continue;
        }
        ++files;
        const TqLogReadResult result = tqReadLogFilePath(argv[n]);
        for (const auto& block : result.blocks) {
            if (verbose && block.staged) {
                std::printf("## lines at %zu not yet compressed: %u bytes\n", block.offset,
                            block.length);
            } else if (verbose) {
                std::printf("## block at %zu: magic %u, seq %u, hours %u-%u, %u bytes%s\n",
                            block.offset, block.magic, block.seq, block.beginHour, block.endHour,
                            block.length, block.keyIsZero ? "" : ", key field set");
            }
            std::fwrite(block.text.data(), 1, block.text.size(), stdout);
        }
        if (!result.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[n], result.error.c_str());
            status = 1;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "usage: tq-logread [-v] FILE...\n");
        return 2;
    }
    return status;
}
