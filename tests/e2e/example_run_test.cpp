// The README's example run, on whatever host the suite runs: the same progress
// lines and the same bytes as the native build made (kept in example_expected).
#include <gtest/gtest.h>

#include <string>

#include "example_files.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

std::string bytes_of(const embedded_file& file) {
    return std::string(reinterpret_cast<const char*>(file.bytes), file.size);
}

std::string embedded(const std::string& name) {
    for (const embedded_file& file : embedded_files) {
        if (name == file.name)
            return bytes_of(file);
    }
    ADD_FAILURE() << "not embedded: " << name;
    return "";
}

TEST(ExampleRun, MatchesTheNativeBuild) {
    scratch_dir dir;
    make_dir(dir / "example/src");
    make_dir(dir / "out/example");
    for (const embedded_file& file : embedded_files) {
        const std::string name = file.name;
        if (name.compare(0, 8, "example/") == 0) {
            write_file(dir / name,
                       std::string(reinterpret_cast<const char*>(file.bytes), file.size));
        }
    }
    run_result r =
        run_tool({"example/src/*", "/Lexample/library.ini", "/V2", "/Dout/example"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // The README shows them in byte order; hosts list directories in their own.
    EXPECT_EQ(sorted_lines(r.out),
              "Processing \"hello.bat\": completed - 1 substitution(s)\n"
              "Processing \"index.html\": completed - 1 substitution(s)\n"
              "Processing \"main.c\": completed - 2 substitution(s)\n"
              "Processing \"notes.txt\": completed - 0 substitution(s)\n");
    const std::string expected = "tests/e2e/example_expected/";
    int compared = 0;
    for (const embedded_file& file : embedded_files) {
        const std::string name = file.name;
        if (name.compare(0, expected.size(), expected) == 0) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_file(dir / ("out/example/" + name.substr(expected.size()))),
                      bytes_of(file));
            ++compared;
        }
    }
    EXPECT_EQ(compared, 4);
    // The sources stay as they were.
    EXPECT_EQ(read_file(dir / "example/src/main.c"), embedded("example/src/main.c"));
}

}  // namespace
}  // namespace talvoren::test
