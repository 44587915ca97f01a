// The comparing sink and the policies built on it, on in-memory files: the check
// policy never changes anything, the changed-only policy writes nothing for a file
// that is up to date and replaces one that is not, and each failure ends the run
// with its message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "library/library.h"
#include "merge/changed_only_policy.h"
#include "merge/check_policy.h"
#include "merge/compared_output.h"
#include "merge/destination_policy.h"
#include "merge/file_job.h"
#include "merge/output_files.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

using test::recorded_progress;

// Keeps what diverges from the existing file.
class kept_divergence : public divergence_target {
public:
    std::int64_t prefix = -1;
    std::string rest;
    status diverged(std::int64_t equal_prefix) override {
        prefix = equal_prefix;
        return std::nullopt;
    }
    status put_after(const char* data, std::size_t size) override {
        rest.append(data, size);
        return std::nullopt;
    }
};

struct compare_case {
    const char* what;
    std::string existing;
    bool missing;
    std::string produced;
    std::size_t piece;    // the produced text is put in pieces of this size
    std::int64_t prefix;  // -1: no difference
};

TEST(ComparedOutput, FindsTheFirstDifferenceWhereverThePiecesEnd) {
    const std::string big(700000, 'x');
    const std::string two_blocks(2 * 256 * 1024, 'z');
    const compare_case cases[] = {
        {"equal", "abc\n", false, "abc\n", 1, -1},
        {"equal, one piece", "abc\n", false, "abc\n", 100, -1},
        {"empty and empty", "", false, "", 1, -1},
        {"differs inside", "abcd", false, "abXd", 3, 2},
        {"existing longer", "abcd", false, "ab", 1, 2},
        {"existing shorter", "ab", false, "abcd", 1, 2},
        {"existing shorter by more than a block", "ab", false, "ab" + big, 50000, 2},
        {"missing", "", true, "ab", 1, 0},
        {"missing, empty text", "", true, "", 1, 0},
        {"past the first block", big, false, big.substr(0, 600000) + "y" + big.substr(600001), 7000,
         600000},
        {"equal over blocks", big, false, big, 65536, -1},
        {"equal, exactly two blocks", two_blocks, false, two_blocks, 65536, -1},
        {"longer by one byte behind two blocks", two_blocks + "z", false, two_blocks, 65536,
         524288},
    };
    for (const compare_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_file_services mem;
        test::fs_override installed{&mem};
        recorded_progress progress;
        int handle = -1;
        if (!c.missing) {
            mem.write_file("C:\\OLD", c.existing);
            handle = mem.open("C:\\OLD", open_read | open_binary, 0);
            ASSERT_GE(handle, 0);
        }
        compared_output out(fs());
        kept_divergence target;
        out.start(handle, "OLD", target);
        for (std::size_t at = 0; at < c.produced.size(); at += c.piece) {
            const std::string piece = c.produced.substr(at, c.piece);
            EXPECT_FALSE(out.put(piece.data(), piece.size()));
        }
        bool differs = false;
        EXPECT_FALSE(out.finish(differs));
        EXPECT_EQ(differs, c.prefix >= 0);
        EXPECT_EQ(target.prefix, c.prefix);
        if (c.prefix >= 0) {
            EXPECT_EQ(target.rest, c.produced.substr(static_cast<std::size_t>(c.prefix)));
        }
    }
}

const char stale[] = "a\n/* TALV:x. */\nold\n/* /TALV:x. */\nb\n";
const char updated[] = "a\n/* TALV:x. */\nnew\n/* /TALV:x. */\nb\n";
const char plain[] = "no sections here";

// The shared job with the details of each completion recorded, and what the
// run changed or opened for writing.
struct job_run : test::job_run {
    job_run() { progress.details = true; }
    std::string run(output_policy& policy, const std::string& destination = "") {
        changes_before = all_changes();
        opened_before = mem.opened.size();
        return test::job_run::run(policy, destination);
    }
    int changes_before = 0;
    std::size_t opened_before = 0;
    // Calls of the run that would change anything on the drive.
    int changes() const { return all_changes() - changes_before; }
    int all_changes() const {
        int n = 0;
        for (const char* op :
             {"write", "delete_file", "rename", "lfn_rename", "replace_file", "set_file_time",
              "lfn_set_write_time", "set_attributes", "lfn_set_attributes", "copy_permissions"}) {
            n += recording.calls(op);
        }
        return n;
    }
    bool opened_for_writing() const {
        for (std::size_t i = opened_before; i < mem.opened.size(); ++i) {
            const std::string& open = mem.opened[i];
            const int flags = std::stoi(open.substr(open.rfind(' ', open.rfind(' ') - 1) + 1));
            if ((flags & (open_write | open_read_write | open_create | open_truncate)) != 0) {
                return true;
            }
        }
        return false;
    }
};

const std::string diff_of_stale =
    "--- a/SRC/Long Name.c\t\n+++ b/SRC/Long Name.c\t\n@@ -1,5 +1,5 @@\n a\n /* TALV:x. */\n-old\n"
    "+new\n /* /TALV:x. */\n b\n";

TEST(CheckPolicy, InPlaceComparesWithTheSourceAndChangesNothing) {
    struct check_case {
        const char* what;
        const char* source;
        std::string events;
        std::int64_t differ;
    };
    const check_case cases[] = {
        {"out of date", stale, "started Long Name.c;completed 1 writes;text " + diff_of_stale + ";",
         1},
        {"up to date", updated, "started Long Name.c;completed 1 unchanged;", 0},
        {"no sections, a line end missing", plain, "started Long Name.c;completed 0;", 0},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        job_run r;
        r.source(c.source);
        check_policy policy(fs(), false, "", r.progress);
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.progress.events, c.events);
        EXPECT_EQ(policy.files_that_differ(), c.differ);
        EXPECT_EQ(r.changes(), 0);
        EXPECT_FALSE(r.opened_for_writing());
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), c.source);
        EXPECT_EQ(r.mem.open_handles(), 1u);  // the library's
    }
}

TEST(CheckPolicy, IntoADestinationComparesWithTheCopyThere) {
    for (const char* copy : {static_cast<const char*>(nullptr), updated, stale, ""}) {
        SCOPED_TRACE(copy == nullptr ? "missing" : copy);
        job_run r;
        r.source(stale);
        if (copy != nullptr) {
            r.mem.write_file("C:\\OUT\\Long Name.c", copy);
        }
        check_policy policy(fs(), true, "C:\\OUT\\", r.progress);
        EXPECT_EQ(r.run(policy, "C:\\OUT\\"), "");
        const bool same = copy != nullptr && std::string(copy) == updated;
        EXPECT_EQ(policy.files_that_differ(), same ? 0 : 1);
        if (copy == nullptr) {
            EXPECT_NE(r.progress.events.find("--- /dev/null\n+++ b/OUT/Long Name.c\t\n"),
                      std::string::npos)
                << r.progress.events;
            EXPECT_FALSE(r.mem.exists("C:\\OUT\\Long Name.c"));
        }
        EXPECT_EQ(r.changes(), 0);
        EXPECT_FALSE(r.opened_for_writing());
        EXPECT_EQ(r.mem.open_handles(), 1u);
    }
    // The source itself as the copy: refused as a run refuses it.
    job_run r;
    r.source(stale);
    check_policy policy(fs(), true, "C:\\SRC\\", r.progress);
    EXPECT_EQ(r.run(policy, "C:\\SRC\\"),
              "2 could not write file \"Long Name.c\" (source = dest?)");
    EXPECT_EQ(r.progress.events, "failed;");
}

// A link at the output's name in the destination is refused before anything is
// read from it or written, by a check as by the runs that would write there.
TEST(DestinationPolicies, ALinkAtTheOutputsNameIsRefused) {
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        job_run r;
        r.source(stale);
        r.mem.write_file("C:\\OUT\\Long Name.c", "linked\n");
        r.mem.mark_link("C:\\OUT\\Long Name.c");
        destination_policy into(fs(), "C:\\OUT\\");
        check_policy check(fs(), true, "C:\\OUT\\", r.progress);
        changed_only_policy changed_only(fs(), true, "C:\\OUT\\");
        // One tree shared by the policies, as a run shares it.
        destination_tree tree(fs(), "C:\\OUT\\");
        destination_policy shared(fs(), "C:\\OUT\\", nullptr, &tree);
        output_policy* policies[] = {&into, &check, &changed_only, &shared};
        EXPECT_EQ(r.run(*policies[kind], "C:\\OUT\\"),
                  "2 could not write file \"Long Name.c\" (source = dest?)");
        EXPECT_EQ(r.progress.events, "failed;");
        EXPECT_EQ(r.changes(), 0);
        EXPECT_EQ(r.mem.read_file("C:\\OUT\\Long Name.c"), "linked\n");
    }
}

TEST(CheckPolicy, AReadErrorOfTheComparedFileEndsTheRun) {
    // The copy is read last, after the whole source and the library's body: a
    // run without failures tells which read that is.
    int last_read = 0;
    for (bool failing : {false, true}) {
        job_run r;
        r.source(stale);
        r.mem.write_file("C:\\OUT\\Long Name.c", updated);
        if (failing) {
            r.recording.fail("read", last_read, test::fault_mode::from_then_on);
        }
        check_policy policy(fs(), true, "C:\\OUT\\", r.progress);
        const std::string message = r.run(policy, "C:\\OUT\\");
        if (!failing) {
            ASSERT_EQ(message, "");
            last_read = r.recording.calls("read");
            continue;
        }
        EXPECT_EQ(message, "2 error reading from \"Long Name.c\"");
        EXPECT_EQ(r.progress.events, "started Long Name.c;failed;");
    }
}

TEST(ChangedOnlyPolicy, InPlaceWritesOnlyAFileThatDiffers) {
    {
        job_run r;
        r.source(updated);
        changed_only_policy policy(fs(), false, "");
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 1 unchanged;");
        EXPECT_EQ(r.changes(), 0);
        EXPECT_FALSE(r.opened_for_writing());  // no temporary file, not even for a moment
        EXPECT_EQ(r.time_of("C:\\SRC\\Long Name.c").seconds, 1111);
    }
    {
        job_run r;
        r.source(stale);
        changed_only_policy policy(fs(), false, "");
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 1 writes;");
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), updated);
        EXPECT_EQ(r.recording.calls("replace_file"), 1);
        EXPECT_FALSE(r.mem.exists("C:\\SRC\\TALVOREN.$$$"));
        EXPECT_EQ(r.mem.open_handles(), 1u);
    }
    {
        job_run r;
        r.source(plain);
        changed_only_policy policy(fs(), false, "");
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 0;");
        EXPECT_EQ(r.changes(), 0);
        EXPECT_FALSE(r.opened_for_writing());  // the line end the scan adds is held back
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), plain);
    }
}

TEST(ChangedOnlyPolicy, IntoADestinationLeavesAnEqualCopyAndReplacesADifferentOne) {
    {
        job_run r;
        r.source(stale);
        r.mem.write_file("C:\\OUT\\Long Name.c", updated);
        r.mem.lfn_set_write_time("C:\\OUT\\Long Name.c", file_time{5555, 0});
        changed_only_policy policy(fs(), true, "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, "C:\\OUT\\"), "");
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 1 unchanged;");
        EXPECT_EQ(r.changes(), 0);
        EXPECT_EQ(r.time_of("C:\\OUT\\Long Name.c").seconds, 5555);
    }
    // A copy without substitutions is dated as the source, also through the replace.
    for (const char* copy : {static_cast<const char*>(nullptr), "older text\n"}) {
        SCOPED_TRACE(copy == nullptr ? "missing" : copy);
        job_run r;
        r.source("plain\n");
        if (copy != nullptr) {
            r.mem.write_file("C:\\OUT\\Long Name.c", copy);
        }
        changed_only_policy policy(fs(), true, "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, "C:\\OUT\\"), "");
        EXPECT_EQ(r.mem.read_file("C:\\OUT\\Long Name.c"), "plain\n");
        EXPECT_EQ(r.time_of("C:\\OUT\\Long Name.c").seconds, 1111);
        EXPECT_EQ(r.recording.calls("replace_file"), copy == nullptr ? 0 : 1);
        EXPECT_FALSE(r.mem.exists("C:\\OUT\\TALVOREN.$$$"));
        EXPECT_EQ(r.mem.open_handles(), 1u);
    }
}

// A copy in the destination that differs from the new text at one byte: the
// rewritten copy is the new text whole, wherever that byte lies (the equal start
// before it is copied from the old copy, in blocks of 256 KiB).
TEST(ChangedOnlyPolicy, ACopyIsRewrittenWholeWhereverItFirstDiffers) {
    std::string filler;
    for (int line = 0; filler.size() < 300000; ++line) {
        filler += "filler line " + std::to_string(line) + "\n";
    }
    const std::string new_text = updated + filler;
    const std::size_t block = 256 * 1024;
    struct offset_case {
        const char* what;
        std::size_t at;
    };
    const offset_case cases[] = {
        {"the first byte", 0},
        {"the second byte", 1},
        {"inside the first block", 1000},
        {"the last byte of the first block", block - 1},
        {"the first byte behind the first block", block},
    };
    for (const offset_case& c : cases) {
        SCOPED_TRACE(c.what);
        job_run r;
        r.source(stale + filler);
        std::string copy = new_text;
        copy[c.at] = static_cast<char>(copy[c.at] ^ 1);
        r.mem.write_file("C:\\OUT\\Long Name.c", copy);
        changed_only_policy policy(fs(), true, "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, "C:\\OUT\\"), "");
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 1 writes;");
        EXPECT_TRUE(r.mem.read_file("C:\\OUT\\Long Name.c") == new_text);
        EXPECT_EQ(r.recording.calls("replace_file"), 1);
        EXPECT_FALSE(r.mem.exists("C:\\OUT\\TALVOREN.$$$"));
        EXPECT_EQ(r.mem.open_handles(), 1u);
    }
}

// The reads of one file, of which the `fail_at`-th (counted from 1) answers
// `answer` (-1: an error; 0: the file ended early) up to `times` times.
class failing_reads : public file_services_wrapper {
public:
    failing_reads(file_services* target, std::string path, int fail_at, long answer, int times)
        : file_services_wrapper(target),
          path_(std::move(path)),
          fail_at_(fail_at),
          answer_(answer),
          times_(times) {}
    int reads = 0;
    int lfn_open(const std::string& path, int flags, unsigned attributes) override {
        const int h = file_services_wrapper::lfn_open(path, flags, attributes);
        if (path == path_) {
            handle_ = h;
        }
        return h;
    }
    long read(int handle, char* buffer, long count) override {
        if (handle == handle_ && ++reads >= fail_at_ && times_ > 0) {
            --times_;
            return answer_;
        }
        return file_services_wrapper::read(handle, buffer, count);
    }

private:
    std::string path_;
    int handle_ = -1;
    int fail_at_;
    long answer_;
    int times_;
};

// The copy's equal start is read back while the temporary file takes it: a read
// that fails ends the run with the read error, one that finds the copy shorter
// than when it was compared (another program cut it) with a failed update and no
// temporary file left; neither is tried again and again.
TEST(ChangedOnlyPolicy, AReadErrorWhileTheEqualStartIsCopiedEndsTheRun) {
    struct read_case {
        long answer;
        const char* message;
    };
    const read_case cases[] = {
        {-1, "2 error reading from \"Long Name.c\""},
        {0, "2 could not update file \"Long Name.c\""},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.answer);
        job_run r;
        r.source(stale);
        r.mem.write_file("C:\\OUT\\Long Name.c", stale);
        // The first read compares the whole copy, the second copies its equal start.
        failing_reads reads(&r.mem, "C:\\OUT\\Long Name.c", 2, c.answer, 50);
        test::fs_override use(&reads);
        changed_only_policy policy(fs(), true, "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, "C:\\OUT\\"), c.message);
        EXPECT_EQ(r.progress.events, "started Long Name.c;failed;");
        EXPECT_EQ(reads.reads, 2);
        EXPECT_EQ(r.mem.read_file("C:\\OUT\\Long Name.c"), stale);
        if (c.answer == 0) {
            EXPECT_FALSE(r.mem.exists("C:\\OUT\\TALVOREN.$$$"));
        }
    }
}

struct failure_case {
    const char* what;
    bool into_destination;
    const char* failing;
    int fail_from;  // counted from the run's first call of that operation
    std::string message;
    std::string events;
    std::string source = stale;
};

// Each failure keeps its message and place; the file compared with stays as it was.
TEST(ChangedOnlyPolicy, FailuresEndTheRunWhereTheyOccur) {
    const failure_case cases[] = {
        // The library's open is the first.
        {"temporary file cannot be made", false, "lfn_open", 2,
         "2 could not write file \"TALVOREN.$$$\" (source = dest?)", "started Long Name.c;failed;"},
        {"replace fails", false, "replace_file", 1, "2 could not update file \"Long Name.c\"",
         "started Long Name.c;completed 1 writes;failed;"},
        {"write fails", true, "write", 1, "2 error writing to \"TALVOREN.$$$\"",
         "started Long Name.c;failed;"},
        {"replace of the copy fails", true, "replace_file", 1,
         "2 could not update file \"Long Name.c\"",
         "started Long Name.c;completed 1 writes;failed;"},
        // A copy without substitutions takes the source's date; one that cannot
        // be read or given is a failed update.
        {"the source's date cannot be read", true, "get_file_time", 1,
         "2 could not update file \"Long Name.c\"",
         "started Long Name.c;completed 0 writes;failed;", plain},
        {"the copy's date cannot be set", true, "set_file_time", 1,
         "2 could not update file \"Long Name.c\"",
         "started Long Name.c;completed 0 writes;failed;", plain},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        job_run r;
        r.source(c.source);
        const std::string compared =
            c.into_destination ? "C:\\OUT\\Long Name.c" : "C:\\SRC\\Long Name.c";
        if (c.into_destination) {
            r.mem.write_file(compared, stale);
        }
        r.recording.fail(c.failing, r.recording.calls(c.failing) + c.fail_from,
                         test::fault_mode::from_then_on);
        changed_only_policy policy(fs(), c.into_destination, "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, c.into_destination ? "C:\\OUT\\" : ""), c.message);
        EXPECT_EQ(r.progress.events, c.events);
        r.recording.stop_failing();
        EXPECT_EQ(r.mem.read_file(compared), stale);
    }
}

}  // namespace
}  // namespace talvoren
