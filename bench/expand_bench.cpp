// Expanding "*" over one large directory, long names on, against listing that
// directory with readdir (names only, and names with a stat of each entry).
// Usage: expand_bench [file count, default 100000] [repetitions, default 5]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/dos/file_spec.h"
#include "fs/test_hooks.h"

namespace {

using seconds = std::chrono::duration<double>;

double elapsed_since(std::chrono::steady_clock::time_point start) {
    return seconds(std::chrono::steady_clock::now() - start).count();
}

// With with_stat this counts the entries that fstatat reports as regular files; without it, every
// name that does not begin with a dot, whatever its type. The two agree for the directory main
// fills, which holds plain files only. A directory that cannot be opened counts as 0.
std::size_t list_names(const std::string& dir, bool with_stat) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    std::size_t files = 0;
    while (dirent* e = readdir(d)) {
        if (with_stat) {
            struct stat st {};
            // The name is looked up relative to the open directory, so no path is built per entry;
            // flag 0 follows symbolic links.
            if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                ++files;
        } else if (e->d_name[0] != '.') {
            ++files;
        }
    }
    closedir(d);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so this must be a writable string. An
    // empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/talvoren-bench-XXXXXX";
    // The tests run left to right, so bad arguments end here before mkdtemp has made a directory.
    if (count <= 0 || repetitions <= 0 || mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "usage: expand_bench [files] [repetitions]\n");
        return 1;
    }
    const std::string dir = std::filesystem::canonical(pattern).string();

    // Half the names are valid 8.3 names, half long names that need an alias.
    char name[64];
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "f%07d.c", i);
        } else {
            std::snprintf(name, sizeof name, "Source file %07d.html", i);
        }
        int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    // A directory /tmp/x becomes the spec C:\tmp\x\*.
    std::string spec = "C:";
    for (char c : dir)
        spec += c == '/' ? '\\' : c;
    spec += "\\*";

    std::vector<double> expand_times, readdir_times, stat_times;
    std::size_t selected = 0, listed = 0;
    for (int r = 0; r < repetitions; ++r) {
        // Each round starts afresh, and the reset stays outside the timed stretch.
        talvoren::forget_host_state();
        auto start = std::chrono::steady_clock::now();
        // A new list per round keeps selected the count of one round, not a running sum.
        talvoren::file_list list;
        talvoren::expand_file_spec(talvoren::fs(), spec, false, list);
        expand_times.push_back(elapsed_since(start));
        selected = list.entries.size();

        start = std::chrono::steady_clock::now();
        listed = list_names(dir, false);
        readdir_times.push_back(elapsed_since(start));

        start = std::chrono::steady_clock::now();
        list_names(dir, true);
        stat_times.push_back(elapsed_since(start));
    }
    // With an error_code a failed removal does not throw, so the results still get printed.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    // The vectors hold one time per round and repetitions is above 0, so min_element has an
    // element to point at.
    const double expand = *std::min_element(expand_times.begin(), expand_times.end());
    const double plain = *std::min_element(readdir_times.begin(), readdir_times.end());
    const double stat = *std::min_element(stat_times.begin(), stat_times.end());
    std::printf("files: %d, selected: %zu, listed: %zu (best of %d)\n", count, selected, listed,
                repetitions);
    std::printf("expand_file_spec(fs(), \"...\\*\"): %9.3f ms\n", expand * 1e3);
    // A ratio above 1 means the expansion is slower: 30 ms against 10 ms prints 3.0.
    std::printf("readdir listing:            %9.3f ms   ratio %.1f\n", plain * 1e3, expand / plain);
    std::printf("readdir + stat listing:     %9.3f ms   ratio %.1f\n", stat * 1e3, expand / stat);
    return 0;
}
