// The entries outputs take below a destination, on the in-memory services:
// which names meet in one entry, with and without foreseeable short names.
#include "driver/output_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// The memory services, with short names a run may foresee or not.
class planned_services : public file_services_wrapper {
public:
    planned_services(file_services* target, bool foreseeable)
        : file_services_wrapper(target), foreseeable_(foreseeable) {}
    // Only this answer differs between the two kinds of run; the names and files come from the
    // same memory services either way.
    bool foreseeable_short_names() override { return foreseeable_; }
    int lfn_find_names(const std::string& directory, std::vector<named_entry>& out) override {
        return target()->lfn_find_names(directory, out);
    }

private:
    bool foreseeable_;
};

TEST(OutputPlan, OutputsMeetInOneEntryByEveryNameOfIt) {
    struct plan_case {
        const char* what;
        std::vector<std::string> outputs;
        bool foreseeable;
        int refused;  // the index of the output refused; -1: none
    };
    // Where short names are foreseen, a long output also claims the alias it would be given. In
    // the row with three outputs, abcdef~1.c is taken first, so abcdefghij.c gets ~2 and
    // ABCDEF~2.C is refused at index 2. Where they are not foreseen, a short name meets a long one
    // only through an entry that is already there.
    const plan_case cases[] = {
        {"distinct names", {"a.c", "b.c", "SUB\\a.c"}, false, -1},
        {"one name twice", {"a.c", "SUB\\b.c", "a.c"}, false, 2},
        {"letter case", {"Read Me.txt", "READ ME.TXT"}, false, 1},
        {"a directory in another letter case", {"sub\\a.c", "SUB\\A.C"}, false, 1},
        {"the short name of a file there", {"THEREI~1.TXT", "there is.txt"}, false, 1},
        {"through a directory there by its short name",
         {"DIRECT~1\\x.c", "directory\\X.C"},
         false,
         1},
        {"a new copy's alias, foreseen", {"abcdefghij.c", "abcdef~1.c"}, true, 1},
        {"a new copy's alias, not foreseen", {"abcdefghij.c", "abcdef~1.c"}, false, -1},
        {"an alias taken first: the long name gets the next",
         {"abcdef~1.c", "abcdefghij.c", "ABCDEF~2.C"},
         true,
         2},
        {"the alias of a new directory", {"abcdefghij\\x.c", "ABCDEF~1\\X.C"}, true, 1},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::memory_file_services mem;
        // These two entries give the cases THEREI~1.TXT and DIRECT~1 their long names. Each case
        // starts from fresh services, so no alias carries over.
        mem.write_file("C:\\OUT\\there is.txt", "x");
        mem.write_file("C:\\OUT\\directory\\other.c", "x");
        planned_services services(&mem, c.foreseeable);
        // Must come before the plan, which is handed fs().
        test::fs_override installed(&services);
        output_plan plan(fs(), "C:\\OUT\\");
        int refused = -1;
        // Stops at the first refusal, so an output refused too early fails the case just as one
        // refused too late does.
        for (std::size_t i = 0; i < c.outputs.size() && refused < 0; ++i) {
            if (!plan.take(c.outputs[i])) {
                refused = static_cast<int>(i);
            }
        }
        EXPECT_EQ(refused, c.refused);
    }
}

}  // namespace
}  // namespace talvoren
