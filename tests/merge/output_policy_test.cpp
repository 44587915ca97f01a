// The per-file job with each output policy, on in-memory files: what each leaves
// on disk, what the progress sink hears and in which order, and where each
// failure ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "library/library.h"
#include "merge/changed_only_policy.h"
#include "merge/check_policy.h"
#include "merge/destination_policy.h"
#include "merge/file_job.h"
#include "merge/in_place_policy.h"
#include "merge/output_files.h"
#include "merge/planned_file.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

// The two texts differ only in the line between the tags, and "old" and "new" have the same
// length, so both are 37 bytes. A size check cannot tell them apart; the tests have to compare the
// whole text.
const char source_with_section[] = "a\n/* TALV:x. */\nold\n/* /TALV:x. */\nb\n";
const char updated[] = "a\n/* TALV:x. */\nnew\n/* /TALV:x. */\nb\n";
// Without a tag pair the job counts 0 substitutions, which selects the unchanged path of each
// policy.
const char plain_source[] = "no sections here\n";

using test::job_run;
using test::recorded_progress;

// Both outcomes go through the temporary file next to the source. With one substitution it
// replaces the source, with none it is deleted, so neither block may find it afterwards.
TEST(InPlacePolicy, ReplacesTheSourceOnlyWhenSomethingWasSubstituted) {
    {
        job_run r;
        r.source(source_with_section, true);
        in_place_policy policy(fs());
        // An empty string means that the run succeeded; a failed run gives its message, as in the
        // table of failures below.
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), updated);
        EXPECT_FALSE(r.mem.is_read_only("C:\\SRC\\Long Name.c"));
        EXPECT_FALSE(r.mem.exists("C:\\SRC\\TALVOREN.$$$"));
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 1;");
        EXPECT_EQ(r.mem.open_handles(), 1u);  // the library's
    }
    {
        job_run r;
        r.source(plain_source);
        in_place_policy policy(fs());
        EXPECT_EQ(r.run(policy), "");
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), plain_source);
        // The text alone would also match if the file had been rewritten with the same bytes. The
        // kept time shows that the source was not replaced.
        EXPECT_EQ(r.time_of("C:\\SRC\\Long Name.c").seconds, 1111);
        EXPECT_FALSE(r.mem.exists("C:\\SRC\\TALVOREN.$$$"));
        EXPECT_EQ(r.progress.events, "started Long Name.c;completed 0;");
    }
}

// The copy is written whether or not anything was substituted. Only its time depends on the count:
// the source's when it is 0, another one when the text changed.
TEST(DestinationPolicy, UnchangedCopiesTakeTheSourceTime) {
    for (bool output_lfn : {true, false}) {
        SCOPED_TRACE(output_lfn ? "long names" : "short names");
        job_run r;
        r.source(plain_source);
        destination_policy policy(fs(), "C:\\OUT\\");
        EXPECT_EQ(r.run(policy, "C:\\OUT\\", output_lfn), "");
        // The flag selects which of the source's two names the copy gets, the long one or the
        // short alias.
        const std::string out = output_lfn ? "C:\\OUT\\Long Name.c" : "C:\\OUT\\LONGNA~1.C";
        EXPECT_EQ(r.mem.read_file(out), plain_source);
        EXPECT_EQ(r.time_of(out).seconds, 1111);
        // The fraction is compared too, so a time carried over in whole seconds would not pass.
        EXPECT_EQ(r.time_of(out).nanoseconds, 22);
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), plain_source);
    }
    job_run r;
    r.source(source_with_section);
    destination_policy policy(fs(), "C:\\OUT\\");
    EXPECT_EQ(r.run(policy, "C:\\OUT\\"), "");
    EXPECT_EQ(r.mem.read_file("C:\\OUT\\Long Name.c"), updated);
    EXPECT_NE(r.time_of("C:\\OUT\\Long Name.c").seconds, 1111);
    EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), source_with_section);
}

// One row of the failure table: which policy runs on which text, which service call breaks, and
// what must be seen afterwards.
struct failure_case {
    const char* what;
    bool into_destination;
    const char* source;
    const char* failing;  // the operation that fails
    // Counted from 1 among the calls made after the setup. With "lfn_open" and 2, the first such
    // call of the run still works and the second, which makes the output, fails.
    int fail_from;        // from that call on
    std::string message;
    std::string events;
    const char* source_after = nullptr;  // the source's text afterwards, when not `source`
};

// Every failure keeps its message and its place among the progress events, and
// leaves the source old or new, never partial.
TEST(OutputPolicies, FailuresEndTheRunWhereTheyOccur) {
    // The events show how far a run got. A bare "failed;" means that the source or the output
    // could not be opened, since "started" comes after both. A failed write ends the run between
    // "started" and "completed", and a failed close, replace, delete or date comes after
    // "completed".
    const failure_case cases[] = {
        {"source cannot be opened", false, source_with_section, "open", 1,
         "2 could not open file \"Long Name.c\"", "failed;"},
        {"temporary file cannot be made", false, source_with_section, "lfn_open", 2,
         "2 could not write file \"TALVOREN.$$$\" (source = dest?)", "failed;"},
        {"write fails", false, source_with_section, "write", 1,
         "2 error writing to \"TALVOREN.$$$\"", "started Long Name.c;failed;"},
        // The temporary file is closed once it has replaced the source.
        {"close of the output fails", false, source_with_section, "close", 1,
         "2 error writing to \"TALVOREN.$$$\"", "started Long Name.c;completed 1;failed;", updated},
        {"replace fails", false, source_with_section, "replace_file", 1,
         "2 could not update file \"Long Name.c\"", "started Long Name.c;completed 1;failed;"},
        {"temporary file cannot be deleted", false, plain_source, "delete_file", 1,
         "2 could not update file \"Long Name.c\"", "started Long Name.c;completed 0;failed;"},
        {"destination cannot be made", true, plain_source, "lfn_open", 2,
         "2 could not write file \"Long Name.c\" (source = dest?)", "failed;"},
        {"date of an unchanged copy", true, plain_source, "set_file_time", 1,
         "2 could not update file \"Long Name.c\"", "started Long Name.c;completed 0;failed;"},
        {"write into the destination", true, plain_source, "write", 1,
         "2 error writing to \"Long Name.c\"", "started Long Name.c;failed;"},
    };
    // Each case gets its own job_run, so files, call counts and events do not carry over from the
    // case before.
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        job_run r;
        r.source(c.source);
        // The recorder numbers calls from its own beginning, so those already made in the setup
        // are added: after n earlier calls, a fail_from of 2 breaks call n + 2. Later calls of
        // that operation fail as well, so a second try cannot hide the failure.
        r.recording.fail(c.failing, r.recording.calls(c.failing) + c.fail_from,
                         test::fault_mode::from_then_on);
        in_place_policy in_place(fs());
        destination_policy into(fs(), "C:\\OUT\\");
        // The two policies are sibling classes with no common type for the conditional operator.
        // Casting one to the base lets the other convert to it, and the reference binds to the
        // chosen object without a copy.
        output_policy& policy = c.into_destination ? static_cast<output_policy&>(into) : in_place;
        EXPECT_EQ(r.run(policy, c.into_destination ? "C:\\OUT\\" : ""), c.message);
        EXPECT_EQ(r.progress.events, c.events);
        // Failing is switched off before the files are inspected and before r is destroyed, so
        // neither meets the injected failure.
        r.recording.stop_failing();
        EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"),
                  c.source_after != nullptr ? c.source_after : c.source);
    }
}

// A failed replace leaves the new text in the temporary file.
TEST(InPlacePolicy, FailedReplaceKeepsTheNewText) {
    job_run r;
    r.source(source_with_section);
    // No earlier calls need adding here: starting at 1 covers every replace_file call.
    r.recording.fail("replace_file", 1, test::fault_mode::from_then_on);
    in_place_policy policy(fs());
    EXPECT_EQ(r.run(policy), "2 could not update file \"Long Name.c\"");
    r.recording.stop_failing();
    EXPECT_EQ(r.mem.read_file("C:\\SRC\\TALVOREN.$$$"), updated);
}

// A policy sees the finished text before the completion line and may add to the
// report; the commit comes after the source was closed.
TEST(OutputPolicies, APolicyDecidesWhereTheBytesGoAndWhatTheCommitDoes) {
    // The class writes its steps into the same string as the progress sink, so one comparison
    // checks how the policy's calls and the job's events interleave.
    class kept_in_memory : public output_policy {
    public:
        // Only a reference is kept, so the job_run that owns the progress has to be declared
        // before the policy and outlive it.
        explicit kept_in_memory(recorded_progress& progress) : progress_(progress) {}
        test::string_sink sink;
        // The job writes through a pointer to a member of this policy, which stays the owner; the
        // text can therefore still be read after the run.
        status open_output(const source_file&, byte_sink*& out) override {
            out = &sink;
            return std::nullopt;
        }
        status output_produced(const source_file&, file_report& report) override {
            // The size is taken at the moment of the call. A full 37 shows that no text was still
            // waiting to be written.
            progress_.events += "produced " + std::to_string(sink.bytes.size()) + ";";
            // The job's own count is 1, so the completion line must say 101. That proves the line
            // is made from the report after this call.
            report.substitutions += 100;
            return std::nullopt;
        }
        status close_output(const source_file&, const file_report&) override {
            progress_.events += "close;";
            return std::nullopt;
        }
        status commit(const source_file& source, const file_report&) override {
            progress_.events += "commit " + source.file.path + ";";
            return std::nullopt;
        }

    private:
        recorded_progress& progress_;
    };
    job_run r;
    r.source(source_with_section);
    kept_in_memory policy(r.progress);
    EXPECT_EQ(r.run(policy), "");
    EXPECT_EQ(policy.sink.bytes, updated);
    EXPECT_EQ(r.progress.events,
              "started Long Name.c;produced 37;completed 101;close;commit C:\\SRC\\LONGNA~1.C;");
    EXPECT_EQ(r.mem.open_handles(), 1u);  // the source is closed before the commit
    // This policy never touches the disk, so the source keeps its old text even though
    // substitutions were reported.
    EXPECT_EQ(r.mem.read_file("C:\\SRC\\Long Name.c"), source_with_section);
}

// The job, the library and every policy work through the services they are
// handed: the installed ones, here services that hold nothing, hear no call.
TEST(FileJob, EveryCallGoesToTheServicesItWasGiven) {
    // The values serve as indexes into policies[] below, so both lists must keep the same order.
    enum class kind { in_place, destination, changed_only, check };
    for (kind k : {kind::in_place, kind::destination, kind::changed_only, kind::check}) {
        SCOPED_TRACE(static_cast<int>(k));
        memory_file_services empty;
        test::recording_services installed(&empty);
        // Declared after the services it installs, so it is destroyed before them in each round.
        test::fs_override on{&installed};
        memory_file_services mem;
        mem.write_file("C:\\LIB.INI", "[x:1]\nnew\n");
        mem.make_dir("C:\\OUT");
        mem.write_file("C:\\SRC\\Long Name.c", source_with_section);
        library lib;
        ASSERT_FALSE(open_library(mem, "C:\\LIB.INI", "1", '[', ']', lib));
        // Three of the policies share this list, and it gets mem as well, so the flush at the end
        // is covered by the same check.
        flush_list flush(true, mem);
        recorded_progress progress;
        in_place_policy in_place(mem, &flush);
        destination_policy into(mem, "C:\\OUT\\", &flush);
        changed_only_policy changed_only(mem, false, "", &flush);
        check_policy check(mem, true, "C:\\OUT\\", progress);
        output_policy* policies[] = {&in_place, &into, &changed_only, &check};
        // The check policy was built with the output directory, so its file is planned for that
        // directory too.
        const bool to_destination = k == kind::destination || k == kind::check;
        file_job job(mem, lib, remark_options{}, *policies[static_cast<int>(k)], progress);
        const planned_file file = plan_file("C:\\SRC\\", "LONGNA~1.C", "Long Name.c", "", "", true,
                                            to_destination ? "C:\\OUT\\" : "", true, "Long Name.c");
        EXPECT_FALSE(job.run(file));
        EXPECT_FALSE(flush.flush_directories());
        // Checked only after the flush, so a call made to the installed services by opening the
        // library, by the job or by the flush would show up here.
        EXPECT_TRUE(installed.all_calls().empty());
        // For the check policy only the status and the silent installed services are tested; no
        // output text is compared.
        if (k != kind::check) {
            EXPECT_EQ(
                mem.read_file(to_destination ? "C:\\OUT\\Long Name.c" : "C:\\SRC\\Long Name.c"),
                updated);
        }
    }
}

}  // namespace
}  // namespace talvoren
