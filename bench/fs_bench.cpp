// The host file services over one large directory, each phase beside the plain
// POSIX calls that do the same work: one search over "*.*" against readdir, open
// and close of every file, full long and short paths, and a rename of every file.
// Usage: fs_bench [file count, default 100000] [repetitions, default 3]
// Run it from a directory of its own: it works under $TMPDIR (or /tmp) only and
// removes only the directory it made.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fs/file_services.h"
#include "fs/test_hooks.h"

namespace {

using talvoren::fs;

// The std::function is called once per phase, not once per file, so its indirection does not weigh
// on the result.
double time_of(const std::function<void()>& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The leading slash becomes the root backslash after the drive, so /tmp/a gives C:\tmp\a; a
// relative path would give one without a root.
std::string dos_of(const std::string& host_path) {
    std::string dos = "C:";
    for (char c : host_path) {
        dos += c == '/' ? '\\' : c;
    }
    return dos;
}

// One phase: the layer's time and the POSIX time, best over the repetitions.
struct phase {
    const char* layer_name;
    const char* posix_name;
    // Seconds, one element per round. It stays empty for a phase that has only a POSIX side, and
    // show tests for that.
    std::vector<double> layer;
    std::vector<double> posix;
    std::size_t layer_count = 0;
    std::size_t posix_count = 0;
};

// Gives 0.0 for no times, since min_element on an empty vector returns end, which must not be
// dereferenced.
double best(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

// Calls that failed, so that a phase that silently did nothing shows.
struct counters {
    // Shared by the layer's calls and the POSIX calls over all rounds; any value but 0 makes main
    // return 2.
    std::size_t failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/talvoren-fsbench-XXXXXX";
    // The upper limit keeps i at 9999999 or less, so seven digits suffice: r plus seven digits is
    // eight characters, the longest base name 8.3 allows. mkdtemp comes last, so bad arguments
    // leave no directory behind.
    if (count <= 0 || count > 10000000 || repetitions <= 0 || mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "usage: fs_bench [files] [repetitions]\n");
        return 1;
    }
    const std::string dir = std::filesystem::canonical(pattern).string();
    const std::string dos_dir = dos_of(dir) + "\\";

    // Half the names are valid 8.3 names, half long names that need an alias.
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    char name[64];
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "r%07d.txt", i);
        } else {
            std::snprintf(name, sizeof name, "Report number %07d.html", i);
        }
        // The POSIX phases go through this list in order of creation, while the layer's phases
        // follow the order in which the search delivers.
        names.emplace_back(name);
        int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("create");
            // The files made so far go too, so a failed setup leaves nothing behind.
            std::filesystem::remove_all(dir);
            return 1;
        }
        ::close(fd);
    }

    phase listing{"find_first/find_next \"*.*\"", "readdir + stat", {}, {}};
    // Phases with an empty layer name are timed on the POSIX side only and get a row without a
    // ratio.
    phase listing_names{"", "readdir (names only)", {}, {}};
    phase opens{"open+close by short path", "open(2)+close", {}, {}};
    phase opens_locked{"", "open(2)+flock+close", {}, {}};
    phase opens_cold{"open+close, fresh state", "open(2)+close", {}, {}};
    phase long_paths{"get_long_path of short path", "realpath(3)", {}, {}};
    phase short_paths{"get_short_path of long path", "realpath(3)", {}, {}};
    phase renames{"lfn_rename short -> new long", "rename(2)", {}, {}};
    counters checks;

    for (int r = 0; r < repetitions; ++r) {
        // The search below fills this, and the later layer phases of the round take their names
        // from it or from the long paths derived from it. An empty search would leave them with
        // nothing to do, which the printed counts would show.
        std::vector<std::string> short_names;
        short_names.reserve(names.size());

        talvoren::forget_host_state();
        listing.layer.push_back(time_of([&] {
            // One record carries the search from find_first through each find_next; the first
            // nonzero result ends it.
            talvoren::find_record record;
            for (int rc = fs().find_first(dos_dir + "*.*", 0x27, record); rc == 0;
                 rc = fs().find_next(record)) {
                short_names.push_back(record.short_name);
            }
        }));
        listing.layer_count = short_names.size();
        auto list_host = [&](bool with_stat) {
            std::size_t files = 0;
            DIR* d = ::opendir(dir.c_str());
            // A directory that failed to open gives a null entry at once, so the count is 0 and
            // nothing is read.
            while (dirent* e = d ? ::readdir(d) : nullptr) {
                struct stat st {};
                if (with_stat ? ::fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)
                              : e->d_name[0] != '.') {
                    ++files;
                }
            }
            if (d) {
                ::closedir(d);
            }
            return files;
        };
        // The count is assigned, not added, so the report shows the last round's.
        listing.posix.push_back(time_of([&] { listing.posix_count = list_host(true); }));
        listing_names.posix.push_back(
            time_of([&] { listing_names.posix_count = list_host(false); }));

        // The listing above is what the run has learned: every later phase uses it.
        opens.layer.push_back(time_of([&] {
            for (const std::string& s : short_names) {
                int h = fs().open(dos_dir + s, 0x8021, 0x0100);
                // close runs only on a handle that open gave, and a file counts as one failure
                // whichever of the two calls fails.
                if (h < 0 || fs().close(h) != 0) {
                    ++checks.failures;
                }
            }
        }));
        // With lock set, an exclusive flock is added to each open. LOCK_NB makes a held lock fail
        // at once, to be counted, instead of stalling the timing.
        auto open_host = [&](bool lock) {
            for (const std::string& n : names) {
                int fd = ::open((dir + "/" + n).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
                    ++checks.failures;
                }
                ::close(fd);
            }
        };
        opens.posix.push_back(time_of([&] { open_host(false); }));
        opens_locked.posix.push_back(time_of([&] { open_host(true); }));

        std::vector<std::string> long_paths_found;
        long_paths_found.reserve(names.size());
        long_paths.layer.push_back(time_of([&] {
            std::string out;
            for (const std::string& s : short_names) {
                if (fs().get_long_path(dos_dir + s, out) != 0) {
                    ++checks.failures;
                }
                // Pushed even after a failure, so that element i still belongs to short_names[i];
                // the rename back pairs the two lists by index.
                long_paths_found.push_back(out);
            }
        }));
        auto resolve_host = [&] {
            for (const std::string& n : names) {
                // With a null buffer realpath allocates the result itself, hence the free; free
                // accepts the null of a failed call.
                char* real = ::realpath((dir + "/" + n).c_str(), nullptr);
                if (real == nullptr) {
                    ++checks.failures;
                }
                ::free(real);
            }
        };
        long_paths.posix.push_back(time_of(resolve_host));
        // Its input is what the get_long_path phase has just collected, so it has to run after
        // that one.
        short_paths.layer.push_back(time_of([&] {
            std::string out;
            for (const std::string& l : long_paths_found) {
                if (fs().get_short_path(l, out) != 0) {
                    ++checks.failures;
                }
            }
        }));
        short_paths.posix.push_back(time_of(resolve_host));

        // Rename every file to a new long name through the layer, then back again
        // with rename(2), which leaves the directory as it was for the next round.
        renames.layer.push_back(time_of([&] {
            // The index in the new name keeps the targets distinct, so no rename lands on another
            // file of the round.
            for (std::size_t i = 0; i < short_names.size(); ++i) {
                std::snprintf(name, sizeof name, "Moved file %07zu.text", i);
                if (fs().lfn_rename(dos_dir + short_names[i], dos_dir + name) != 0) {
                    ++checks.failures;
                }
            }
        }));
        // Rebuilds the same new names from the same index. The layer is not told of these renames,
        // so its state is dropped right after them, before it is called again.
        renames.posix.push_back(time_of([&] {
            for (std::size_t i = 0; i < short_names.size(); ++i) {
                std::snprintf(name, sizeof name, "Moved file %07zu.text", i);
                // The part after the last backslash is the original long name: C:\tmp\x\Report
                // number 0000001.html gives Report number 0000001.html. Without a backslash, npos
                // + 1 wraps to 0 and the whole string is taken.
                std::size_t slash = long_paths_found[i].rfind('\\');
                std::string original = dir + "/" + long_paths_found[i].substr(slash + 1);
                if (::rename((dir + "/" + name).c_str(), original.c_str()) != 0) {
                    ++checks.failures;
                }
            }
        }));

        // Opening every file on a fresh state: the one listing is part of the cost.
        talvoren::forget_host_state();
        // These are the short names from the start of the round, so the phase relies on the fresh
        // listing giving each file the same one again; a name that no longer opens counts as a
        // failure.
        opens_cold.layer.push_back(time_of([&] {
            for (const std::string& s : short_names) {
                int h = fs().open(dos_dir + s, 0x8021, 0x0100);
                if (h < 0 || fs().close(h) != 0) {
                    ++checks.failures;
                }
            }
        }));
        opens_cold.posix.push_back(time_of([&] { open_host(false); }));
    }
    talvoren::forget_host_state();
    std::error_code ec;
    // The error_code form does not throw, so a failed removal does not cost the report.
    std::filesystem::remove_all(dir, ec);

    std::printf("files: %d (half 8.3, half long), best of %d, failures: %zu\n", count, repetitions,
                checks.failures);
    std::printf("search delivered %zu, readdir + stat found %zu, readdir named %zu\n",
                listing.layer_count, listing.posix_count, listing_names.posix_count);
    auto show = [&](const phase& p) {
        double layer = best(p.layer);
        double posix = best(p.posix);
        // No layer times means a POSIX-only row, printed with blank columns and no ratio.
        if (p.layer.empty()) {
            std::printf("  %-30s %9s      %-22s %9.1f ms\n", "", "", p.posix_name, posix * 1e3);
            return;
        }
        // The ratio is layer time over POSIX time, so 150 ms against 100 ms prints 1.50; a POSIX
        // time of 0 prints 0.00 instead of dividing by it.
        std::printf("  %-30s %9.1f ms   %-22s %9.1f ms   ratio %5.2f\n", p.layer_name, layer * 1e3,
                    p.posix_name, posix * 1e3, posix > 0 ? layer / posix : 0.0);
    };
    // Pointers, because an initializer list of phases would copy each one with its vectors.
    for (const phase* p : {&listing, &listing_names, &opens, &opens_locked, &opens_cold,
                           &long_paths, &short_paths, &renames}) {
        show(*p);
    }
    // 2 tells failed calls apart from 1, which stands for bad arguments or a failed setup.
    return checks.failures == 0 ? 0 : 2;
}
