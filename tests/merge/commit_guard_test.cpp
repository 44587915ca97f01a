// What the commit of each output policy guards, on in-memory files: a source that
// another program changes while it is read replaces nothing and keeps that
// program's text; with /F every new file is flushed before it replaces its
// source or is closed as a destination output, and the directories at the end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "library/library.h"
#include "merge/changed_only_policy.h"
#include "merge/destination_policy.h"
#include "merge/file_job.h"
#include "merge/flush_list.h"
#include "merge/in_place_policy.h"
#include "merge/output_files.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

const char source_path[] = "C:\\SRC\\Long Name.c";
const char copy_path[] = "C:\\OUT\\Long Name.c";
// Differs from the updated text only in the body of section x, which the library written by
// guard_run replaces with "new".
const char stale[] = "a\n/* TALV:x. */\nold\n/* /TALV:x. */\nb\n";
const char updated[] = "a\n/* TALV:x. */\nnew\n/* /TALV:x. */\nb\n";

// Drops all reports, since the tests judge a run by its returned message, the files and the log.
class quiet_progress : public progress_sink {
public:
    void file_started(const std::string&) override {}
    void file_aborted() override {}
    void file_failed() override {}
    void file_completed(const file_report&) override {}
};

// Forwards to the memory services, logging the calls whose order the tests
// check, and runs `on_read` once at the first read of the source.
class logged_services : public file_services_wrapper {
public:
    explicit logged_services(file_services* target) : file_services_wrapper(target) {}
    std::vector<std::string> log;
    std::function<void()> on_read;
    // Stays -1 until the source is opened, so reads of other files before that do not set off
    // on_read.
    int source_handle = -1;

    int open(const std::string& path, int flags, int permission) override {
        const int handle = file_services_wrapper::open(path, flags, permission);
        if (path == "C:\\SRC\\LONGNA~1.C") {  // the job opens its short name
            source_handle = handle;
        }
        return handle;
    }
    long read(int handle, char* buffer, long count) override {
        if (on_read && handle == source_handle) {
            std::function<void()> once = std::move(on_read);
            // Cleared before the call, because a moved-from std::function may still hold its
            // target and a later read would then run it again.
            on_read = nullptr;
            once();
        }
        return file_services_wrapper::read(handle, buffer, count);
    }
    long write(int handle, const char* buffer, long count) override {
        // Entered before the call is forwarded, so the log also holds calls that fail.
        log.push_back("write " + std::to_string(handle));
        return file_services_wrapper::write(handle, buffer, count);
    }
    int close(int handle) override {
        log.push_back("close " + std::to_string(handle));
        return file_services_wrapper::close(handle);
    }
    int flush_file(int handle) override {
        log.push_back("flush_file " + std::to_string(handle));
        return file_services_wrapper::flush_file(handle);
    }
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override {
        std::string text = "flush_directories";
        for (const std::string& p : paths) {
            text += " " + p;
        }
        log.push_back(text);
        return file_services_wrapper::flush_directories(paths, failed);
    }
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override {
        log.push_back("replace_file " + std::to_string(handle));
        return file_services_wrapper::replace_file(handle, replacement, target, opened);
    }
};

enum class kind { in_place, changed_only, destination, changed_only_destination };

// Calls pass from logged through recording to mem, so a fault set on recording still leaves its
// line in the log. The members are built in this order and destroyed in reverse: lib goes first,
// while the services it was opened with are still installed.
struct guard_run {
    memory_file_services mem;
    test::recording_services recording{&mem};
    logged_services logged{&recording};
    test::fs_override installed{&logged};
    quiet_progress progress;
    library lib;  // held open, as a run holds its library, until the fixture goes

    guard_run() {
        // Files are set up on mem directly, which keeps these writes out of the log and out of the
        // recorded calls.
        mem.write_file("C:\\LIB.INI", "[x:1]\nnew\n");
        mem.make_dir("C:\\OUT");
        mem.set_current_directory("C:\\");
        mem.write_file(source_path, stale);
    }

    std::unique_ptr<output_policy> policy(kind k, flush_list* flush) {
        switch (k) {
            case kind::in_place:
                return std::make_unique<in_place_policy>(fs(), flush);
            case kind::changed_only:
                return std::make_unique<changed_only_policy>(fs(), false, "", flush);
            case kind::destination:
                return std::make_unique<destination_policy>(fs(), "C:\\OUT\\", flush);
            case kind::changed_only_destination:
                break;
        }
        // Reached by the one kind that breaks out of the switch. It differs from plain
        // changed_only in the flag and the directory passed.
        return std::make_unique<changed_only_policy>(fs(), true, "C:\\OUT\\", flush);
    }

    // Runs the file through a policy of kind `k`; "" or "code message".
    std::string run(kind k, bool flush_on = false) {
        try {
            lib = test::open_library_or_throw("C:\\LIB.INI", "1", '[', ']');
            // Declared before the policy that keeps a pointer to it, so it is destroyed after that
            // policy.
            flush_list flush(flush_on, fs());
            std::unique_ptr<output_policy> chosen = policy(k, &flush);
            file_job job(fs(), lib, remark_options{}, *chosen, progress);
            // The planned file must name the same destination as the policy built above, or none
            // for the kinds that work in place.
            const bool into_destination =
                k == kind::destination || k == kind::changed_only_destination;
            const planned_file file =
                plan_file("C:\\SRC\\", "LONGNA~1.C", "Long Name.c", "", "", true,
                          into_destination ? "C:\\OUT\\" : "", true, "Long Name.c");
            // An error leaves through the exception, so the directories are flushed only after a
            // job that succeeded.
            test::throw_if_error(job.run(file));
            test::throw_if_error(flush.flush_directories());
        } catch (const test::thrown_error& e) {
            return std::to_string(e.code) + " " + e.message;
        }
        return "";
    }

    // Position of the first log line equal to `line` at or after `from`, or -1.
    int find(const std::string& line, int from = 0) const {
        // A negative start turns into a huge index, so the loop does not run and the answer is -1.
        for (std::size_t i = static_cast<std::size_t>(from); i < logged.log.size(); ++i) {
            if (logged.log[i] == line) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int find_last_prefix(const std::string& prefix) const {
        int at = -1;
        for (std::size_t i = 0; i < logged.log.size(); ++i) {
            if (logged.log[i].compare(0, prefix.size(), prefix) == 0) {
                at = static_cast<int>(i);
            }
        }
        return at;
    }
};

struct kind_case {
    const char* what;
    kind k;
    bool copy_there;  // a stale copy stands in the destination
};

// The last two share a policy but commit differently: a new copy is written and closed under its
// own name, while a stale one is exchanged through replace_file.
const kind_case every_kind[] = {
    {"in place", kind::in_place, false},
    {"/U in place", kind::changed_only, false},
    {"/D", kind::destination, false},
    {"/U /D, a new copy", kind::changed_only_destination, false},
    {"/U /D, a stale copy", kind::changed_only_destination, true},
};

TEST(CommitGuard, ASourceChangedWhileReadReplacesNothing) {
    // With a section of its own, so that the scan of it makes substitutions.
    const std::string theirs = std::string(stale) + "and a line of another program\n";
    for (const kind_case& c : every_kind) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each kind, since files, log and handles would otherwise carry over
        // from the run before.
        guard_run r;
        if (c.copy_there) {
            r.mem.write_file(copy_path, stale);
        }
        // Runs after the source is opened and before its first bytes are returned. The job
        // therefore reads the other program's text through a handle opened on the old one, and the
        // commit has to notice.
        r.logged.on_read = [&r, &theirs] { r.mem.write_file(source_path, theirs); };
        EXPECT_EQ(r.run(c.k), "2 could not update file \"Long Name.c\"");
        EXPECT_EQ(r.mem.read_file(source_path), theirs);
        // Both directories are checked, as the temporary file may stand beside the source or
        // beside the copy, depending on the kind.
        EXPECT_FALSE(r.mem.exists("C:\\SRC\\TALVOREN.$$$"));
        EXPECT_FALSE(r.mem.exists("C:\\OUT\\TALVOREN.$$$"));
        if (c.copy_there) {
            EXPECT_EQ(r.mem.read_file(copy_path), stale);
        }
    }
}

TEST(CommitGuard, WithFlushEveryNewFileIsFlushedBeforeItCounts) {
    for (const kind_case& c : every_kind) {
        SCOPED_TRACE(c.what);
        guard_run r;
        if (c.copy_there) {
            r.mem.write_file(copy_path, stale);
        }
        ASSERT_EQ(r.run(c.k, true), "");
        const bool in_place = c.k == kind::in_place || c.k == kind::changed_only;
        EXPECT_EQ(r.mem.read_file(in_place ? source_path : copy_path), updated);
        // The new file: the one replace_file renames, or the output that is closed.
        const int replace = r.find_last_prefix("replace_file ");
        std::string handle;
        if (replace >= 0) {
            // "replace_file " has 13 characters, so "replace_file 7" leaves the handle "7"; below,
            // "write " has 6.
            handle = r.logged.log[static_cast<std::size_t>(replace)].substr(13);
        } else {
            // Without a replace, the run's last write is taken to be the one to the output.
            const int write = r.find_last_prefix("write ");
            ASSERT_GE(write, 0);
            handle = r.logged.log[static_cast<std::size_t>(write)].substr(6);
        }
        EXPECT_EQ(replace >= 0, in_place || c.copy_there);
        const int last_write = r.find_last_prefix("write " + handle);
        // Searched from the last write on, because a flush before it would not cover all of the
        // text, and an earlier file may have used the same handle number.
        const int flushed = r.find("flush_file " + handle, last_write);
        const int closed = r.find("close " + handle, last_write);
        // A missing flush is -1, which would pass the comparison below as smaller than the close.
        // A missing close, also -1, fails there.
        ASSERT_GE(flushed, 0);
        EXPECT_LT(flushed, closed);
        if (replace >= 0) {
            EXPECT_LT(flushed, replace);
        }
        // Once, at the end: the directory of the replaced source or of the output.
        const int directories = r.find_last_prefix("flush_directories");
        // Nothing may follow the flush of the directories, neither a write nor a close.
        EXPECT_EQ(directories, static_cast<int>(r.logged.log.size()) - 1);
        // In place, the path is the short name the job opened; for a destination it is the long
        // name of the copy.
        EXPECT_EQ(r.logged.log.back(), std::string("flush_directories ") +
                                           (in_place ? "C:\\SRC\\LONGNA~1.C" : copy_path));
    }
}

TEST(CommitGuard, WithoutFlushNothingIsFlushed) {
    for (const kind_case& c : every_kind) {
        SCOPED_TRACE(c.what);
        guard_run r;
        ASSERT_EQ(r.run(c.k), "");
        // The prefix covers both flush_file and flush_directories.
        EXPECT_EQ(r.find_last_prefix("flush_"), -1);
    }
}

TEST(CommitGuard, AFailedFlushEndsTheRunBeforeTheNewTextCounts) {
    {
        // Each case has its own block, so the first fixture and its installed services are gone
        // before the second is built.
        guard_run r;
        r.recording.fail("flush_file", 1, test::fault_mode::from_then_on);
        // The message names the temporary file, since that is what was being flushed; the source
        // is not yet touched and replace_file is not reached.
        EXPECT_EQ(r.run(kind::in_place, true), "2 error writing to \"TALVOREN.$$$\"");
        EXPECT_EQ(r.mem.read_file(source_path), stale);
        EXPECT_EQ(r.recording.calls("replace_file"), 0);
    }
    {
        guard_run r;
        r.recording.fail("flush_directories", 1, test::fault_mode::from_then_on);
        EXPECT_EQ(r.run(kind::in_place, true), "2 could not flush \"Long Name.c\"");
        // Directories are flushed after the replace, so this failure is reported although the
        // source already holds the new text.
        EXPECT_EQ(r.mem.read_file(source_path), updated);
    }
}

}  // namespace
}  // namespace talvoren
