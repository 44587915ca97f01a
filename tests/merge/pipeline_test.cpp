// The read-ahead pool over the in-memory services: every file's outcome comes
// back under its own index whatever the threads did, a file that fails or does
// not fit the budget is left to its job, and a pool that stops early leaves no
// thread running and no handle open.
#include "merge/pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "fs/serialized_services.h"
#include "merge/file_job.h"

namespace talvoren {
namespace {

using test::memory_file_services;

// The in-memory services with the reads ahead served: such an open shares the
// file with every other one.
class ahead_services : public memory_file_services {
public:
    bool opens_unlocked() override { return true; }
    int open(const std::string& path, int flags, int permission) override {
        if ((flags & open_unlocked) != 0) {
            flags = (flags & ~(open_unlocked | 0x70)) | share_deny_none;
        }
        return memory_file_services::open(path, flags, permission);
    }
};

// `lines` lines of 99 characters each, a line end between two.
std::string long_body(int lines) {
    std::string body;
    for (int i = 0; i < lines; ++i) {
        body += (i > 0 ? "\n" : "") + std::string(99, 'b');
    }
    return body;
}

std::string source_text(int i) {
    return "file " + std::to_string(i) + "\n/* TALV:x. */\nold\n/* /TALV:x. */\n";
}
std::string merged_text(int i) {
    return "file " + std::to_string(i) + "\n/* TALV:x. */\nNEW\n/* /TALV:x. */\n";
}

struct pool_setup {
    ahead_services mem;
    serialized_services shared{mem, false};
    library lib;
    file_extras extras;

    explicit pool_setup(const std::string& body = "NEW") {
        mem.write_file("C:\\LIB.INI", "[x:1]\n" + body + "\n");
        EXPECT_FALSE(open_library(shared, "C:\\LIB.INI", "1", '[', ']', lib));
    }
    // Every source is closed: only the library is open.
    ~pool_setup() { EXPECT_EQ(mem.open_handles(), 1u); }
    ahead_file file(const std::string& path) {
        return ahead_file{path, prepare_tags("X.C", remark_options{})};
    }
};

TEST(ReadAheadPool, EveryOutcomeUnderItsOwnIndex) {
    pool_setup s;
    enum kind { merged, failing, missing, untagged };
    std::vector<kind> kinds;
    std::vector<ahead_file> files;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "C:\\F" + std::to_string(i) + ".C";
        const kind k = i == 7 ? failing : i == 19 ? missing : i == 23 ? untagged : merged;
        if (k == failing) {
            s.mem.write_file(path, "/* TALV:nope. */\n/* /TALV:nope. */\n");
        } else if (k != missing) {
            s.mem.write_file(path, source_text(i));
        }
        files.push_back(s.file(path));
        if (k == untagged) {
            files.back().tags.reset();
        }
        kinds.push_back(k);
    }
    for (const int workers : {1, 3, 8}) {
        for (const std::size_t window : {1u, 4u, 64u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, window " + std::to_string(window));
            read_ahead_pool pool(s.shared, files, s.lib, s.extras, workers, read_ahead_budget,
                                 window);
            for (std::size_t i = 0; i < files.size(); ++i) {
                read_ahead* ahead = pool.take(i);
                ASSERT_NE(ahead, nullptr);
                EXPECT_EQ(ahead->ready, kinds[i] == merged) << i;
                if (kinds[i] == merged) {
                    EXPECT_EQ(ahead->text, merged_text(static_cast<int>(i)));
                    EXPECT_EQ(ahead->substitutions, 1);
                    EXPECT_EQ(ahead->read_size,
                              static_cast<std::int64_t>(source_text(static_cast<int>(i)).size()));
                    EXPECT_GE(ahead->handle, 0);
                } else {
                    EXPECT_LT(ahead->handle, 0);
                }
                pool.release(i);
            }
        }
    }
}

// The text is cut where the writer would hand it on: a sink that receives the
// pieces one by one receives the writer's own hand-ons.
TEST(ReadAheadPool, TheTextComesInTheWritersPieces) {
    pool_setup s(long_body(3000));  // longer than the writer's buffer
    s.mem.write_file("C:\\A.C", source_text(1));
    s.mem.write_file("C:\\B.C", source_text(2));
    read_ahead_pool pool(s.shared, {s.file("C:\\A.C"), s.file("C:\\B.C")}, s.lib, s.extras, 2);
    read_ahead* ahead = pool.take(0);
    ASSERT_TRUE(ahead->ready);
    EXPECT_EQ(ahead->puts.size(), 2u);
    std::size_t total = 0;
    for (const std::size_t piece : ahead->puts) {
        total += piece;
    }
    EXPECT_EQ(total, ahead->text.size());
    EXPECT_EQ(ahead->puts.front(), 256u * 1024);
    pool.release(0);
    pool.take(1);
    pool.release(1);
}

// Within a window of 2 files of some 40 bytes, a budget of 1000 bytes holds
// every small file; a larger source, or one whose new text outgrows what is
// left, is not read ahead.
TEST(ReadAheadPool, WhatDoesNotFitTheBudgetIsLeftToTheJob) {
    pool_setup s;
    s.mem.write_file("C:\\LIB2.INI", "[x:1]\n" + long_body(20) + "\n");
    std::vector<ahead_file> files;
    for (int i = 0; i < 12; ++i) {
        const std::string path = "C:\\F" + std::to_string(i) + ".C";
        s.mem.write_file(path, i == 5 ? long_body(40) + "\n" : source_text(i));
        files.push_back(s.file(path));
    }
    read_ahead_pool pool(s.shared, files, s.lib, s.extras, 3, 1000, 2);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(pool.take(i)->ready, i != 5) << i;
        pool.release(i);
    }

    library grown;
    ASSERT_FALSE(open_library(s.shared, "C:\\LIB2.INI", "1", '[', ']', grown));
    {
        read_ahead_pool outgrown(s.shared, {s.file("C:\\F0.C"), s.file("C:\\F1.C")}, grown,
                                 s.extras, 2, 1000, 2);
        EXPECT_FALSE(outgrown.take(0)->ready);
        outgrown.release(0);
        EXPECT_FALSE(outgrown.take(1)->ready);
        outgrown.release(1);
    }
    grown.handle.reset();
}

TEST(ReadAheadPool, StoppingEarlyClosesEverySource) {
    pool_setup s;
    std::vector<ahead_file> files;
    for (int i = 0; i < 200; ++i) {
        const std::string path = "C:\\F" + std::to_string(i) + ".C";
        s.mem.write_file(path, source_text(i));
        files.push_back(s.file(path));
    }
    for (const std::size_t taken : {0u, 1u, 5u}) {
        read_ahead_pool pool(s.shared, files, s.lib, s.extras, 4, read_ahead_budget, 16);
        for (std::size_t i = 0; i < taken; ++i) {
            pool.take(i);
            pool.release(i);
        }
    }  // each pool stops with files in hand; pool_setup checks the handles
}

}  // namespace
}  // namespace talvoren
