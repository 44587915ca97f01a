// Whole runs of the built binary over scratch directories: section replacement,
// line ends, syntax errors and what each leaves on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

// Each test fills a scratch directory with a library and sources, runs the tool there without a
// destination, so that sources are updated in place, and compares the exit code and the files byte
// for byte. The version given with /V picks the library section, so "/V1" takes the body under
// "[x:1]". New text goes to the file named here before it takes the source's place: it is gone
// after a completed run, but stays behind with the text written so far when a syntax error ends
// the run.
const char temporary[] = "TALVOREN.$$$";

// Only the tags and the text outside them survive. " old" behind the start tag, the old line, the
// indentation before the end tag and the blank before "int b;" all go. L1 follows the start tag
// directly because old text stood on that tag's line, and the LF library lines come out with the
// source's CR LF.
TEST(MergeRun, WorkedExample) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nL1\nL2\n");
    write_file(dir / "main.c",
               "int a;\r\n/* TALV:x. keep */ old\r\nold line\r\n   /* /TALV:x. */ int b;\r\n");
    run_result r = run_tool({"main.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, completed("main.c", 1));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "main.c"),
              "int a;\r\n/* TALV:x. keep */L1\r\nL2\r\n/* /TALV:x. */int b;\r\n");
    EXPECT_FALSE(file_exists(dir / temporary));
}

// With both tags on one line, the body's last line gets no line end if old text stood between the
// tags: "L1", CR LF, "L2", end tag. If only a blank stood there, as in the third case, a line end
// also follows "L2".
TEST(MergeRun, OneLineSections) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n[x:2]\nL1\nL2\n");
    struct one_line_case {
        const char* version;
        const char* source;
        const char* written;
    };
    const one_line_case cases[] = {
        {"/V1", "/* TALV:x. */ old /* /TALV:x. */\r\n", "/* TALV:x. */new/* /TALV:x. */\r\n"},
        {"/V2", "/* TALV:x. */ old /* /TALV:x. */\r\n", "/* TALV:x. */L1\r\nL2/* /TALV:x. */\r\n"},
        {"/V2", "/* TALV:x. */ /* /TALV:x. */\r\n", "/* TALV:x. */L1\r\nL2\r\n/* /TALV:x. */\r\n"},
    };
    for (const one_line_case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.source);
        // The previous run changed this file in place, so every case has to write its source anew.
        write_file(dir / "one.c", c.source);
        run_result r = run_tool({"one.c", "/Llib.ini", c.version}, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, completed("one.c", 1));
        EXPECT_EQ(read_file(dir / "one.c"), c.written);
    }
}

// Every source keeps its own line ends, also between the library's lines, whatever
// the library's convention.
TEST(MergeRun, LineEndsOfEachSourceWithALibraryOfAnother) {
    // Paired by index with the names below, so both lists must keep the same order.
    const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
    const char* names[] = {"crlf.c", "lf.c", "cr.c"};
    for (const std::string& lib_end : ends) {
        SCOPED_TRACE("library line end " + std::to_string(lib_end.size()) + " byte(s), first " +
                     std::to_string(int(lib_end[0])));
        scratch_dir dir;
        write_file(dir / "lib.ini", "[x:1]" + lib_end + "L1" + lib_end + "L2" + lib_end);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const std::string& e = ends[i];
            write_file(dir / names[i],
                       "a" + e + "/* TALV:x. */" + e + "old" + e + "/* /TALV:x. */" + e + "b");
        }
        // One run takes all three sources, so a line end remembered from one file would show up in
        // the next.
        run_result r = run_tool({"*.c", "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // The listing order belongs to the host, hence the sorting; the expected lines are already
        // in sorted order, "cr.c" before "crlf.c" since '.' sorts before 'l'.
        EXPECT_EQ(sorted_lines(r.out),
                  completed("cr.c", 1) + completed("crlf.c", 1) + completed("lf.c", 1));
        for (std::size_t i = 0; i < ends.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const std::string& e = ends[i];
            // The source ends in "b" without a line end, and the output gains one, in that
            // source's own convention.
            EXPECT_EQ(read_file(dir / names[i]), "a" + e + "/* TALV:x. */" + e + "L1" + e + "L2" +
                                                     e + "/* /TALV:x. */" + e + "b" + e);
        }
    }
}

struct syntax_case {
    const char* what;
    std::string source;
    std::string message;
    std::string partial;  // the temporary file afterwards
};

// The partial texts show how far writing gets. An unclosed start tag (E1, E2) or an unknown id
// (E4) stops the run before any library text. In E3, E5 and E6 the body is already out, but
// without the line end after "L1"; in E7 and E8 that line end is there, because the end tag's line
// was written after it.
TEST(MergeRun, SyntaxErrorsEndTheRunWithCodeThree) {
    const std::string lib = "[x:1]\nL1\n[y:1]\nY\n";
    const syntax_case cases[] = {
        {"E1", "/* TALV:x. open\n/* /TALV:x.\n*/\n",
         "end of section before closure of start tag for id \"x\"", "/* TALV:x. open\n"},
        {"E2", "/* TALV:x. open\n/* TALV:y.\n",
         "begin of next section before closure of start tag for id \"x\"", "/* TALV:x. open\n"},
        {"E3", "/* TALV:x. */\nold\n", "unexpected end of file processing section for id \"x\"",
         "/* TALV:x. */\nL1"},
        {"E4", "/* TALV:nope. */\n/* /TALV:nope. */\n",
         "id \"nope\" not found in library w/specified version", "/* TALV:nope. */\n"},
        {"E5", "/* TALV:x. */\n/* TALV:y. */\n",
         "begin of next section before end of current section, id \"x\"", "/* TALV:x. */\nL1"},
        {"E6", "/* TALV:x. */\n/* /TALV:y. */\n",
         "mismatched section tags - start: \"x\", end: \"y\"", "/* TALV:x. */\nL1"},
        {"E7", "/* TALV:x. */\n/* /TALV:x. open\n/* /TALV:x.\n",
         "end of section before closure of end tag for id \"x\"",
         "/* TALV:x. */\nL1\n/* /TALV:x. open\n"},
        {"E8", "/* TALV:x. */\n/* /TALV:x. open\n/* TALV:y.\n",
         "begin of next section before closure of end tag for id \"x\"",
         "/* TALV:x. */\nL1\n/* /TALV:x. open\n"},
    };
    for (const syntax_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "lib.ini", lib);
        write_file(dir / "f.c", c.source);
        run_result r = run_tool({"f.c", "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 3);
        // The error message goes to standard output, behind the progress line, and standard error
        // stays empty.
        EXPECT_EQ(r.out, "Processing \"f.c\": aborted!\nTALVOREN: " + c.message + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "f.c"), c.source);
        EXPECT_EQ(read_file(dir / temporary), c.partial);
    }
}

// The files listed before the faulty one are committed, those after it are not
// touched; which they are depends on the host's listing order.
TEST(MergeRun, SectionErrorEndsTheRunInTheMiddle) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    const std::string good = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
    // The second start tag arrives while the first section is still open, which is the E5 error
    // with the same id twice.
    const std::string bad = "keep\n/* TALV:x. */\n/* TALV:x. */\n";
    const char* names[] = {"a.c", "b.c", "c.c", "d.c", "e.c"};
    for (const char* name : names)
        write_file(dir / name, std::string(name) == "c.c" ? bad : good);

    run_result r = run_tool({"*.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    const std::string failed =
        "Processing \"c.c\": aborted!\nTALVOREN: begin of next section before "
        "end of current section, id \"x\"\n";
    // Without this stop, a shorter output would make the unsigned subtraction below wrap around
    // and substr throw.
    ASSERT_GE(r.out.size(), failed.size());
    EXPECT_EQ(r.out.substr(r.out.size() - failed.size()), failed);
    // What precedes the failure names the files completed earlier, so the loop below can tell
    // updated files from untouched ones without assuming an order.
    const std::string before = r.out.substr(0, r.out.size() - failed.size());
    const std::string updated = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";
    for (const char* name : names) {
        SCOPED_TRACE(name);
        if (std::string(name) == "c.c") {
            EXPECT_EQ(read_file(dir / name), bad);
        } else if (before.find(completed(name, 1)) != std::string::npos) {
            EXPECT_EQ(read_file(dir / name), updated);
        } else {
            EXPECT_EQ(read_file(dir / name), good);
        }
    }
    // Only the faulty file's text is left here: its first two lines and the body "new", still
    // without a line end.
    EXPECT_EQ(read_file(dir / temporary), "keep\n/* TALV:x. */\nnew");
}

// No remark options are given, so the tags must be recognised by each file's name alone, and all
// within one run. The sources mix empty and filled sections, and remarks that need a closing part
// with ones that end with the line, as in the .cpp, .bat and makefile cases.
TEST(MergeRun, EachFileGetsItsOwnRemarksAndLineEnds) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nA\nB\n");
    write_file(dir / "a.c", "/* TALV:x. */\r\n/* /TALV:x. */\r\n");
    write_file(dir / "b.cpp", "// TALV:x. c++\nold\n// /TALV:x.\n");
    write_file(dir / "c.bat", "rem TALV:x.\rold\rrem /TALV:x.\r");
    write_file(dir / "index.html", "<!-- TALV:x. -->\n<!-- /TALV:x. -->\n");
    write_file(dir / "makefile", "# TALV:x.\n# /TALV:x.\n");
    run_result r = run_tool({"*", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "a.c"), "/* TALV:x. */\r\nA\r\nB\r\n/* /TALV:x. */\r\n");
    EXPECT_EQ(read_file(dir / "b.cpp"), "// TALV:x. c++\nA\nB\n// /TALV:x.\n");
    EXPECT_EQ(read_file(dir / "c.bat"), "rem TALV:x.\rA\rB\rrem /TALV:x.\r");
    EXPECT_EQ(read_file(dir / "index.html"), "<!-- TALV:x. -->\nA\nB\n<!-- /TALV:x. -->\n");
    EXPECT_EQ(read_file(dir / "makefile"), "# TALV:x.\nA\nB\n# /TALV:x.\n");
    // The library was selected too: it has no sections, so it stays as it was.
    EXPECT_EQ(read_file(dir / "lib.ini"), "[x:1]\nA\nB\n");
}

// /B and /E supply the opening and closing remark, here "{{" and "}}", and the tags written with
// them are kept as they stand while the line between them is replaced.
TEST(MergeRun, RemarksFromTheOptions) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nN\n");
    write_file(dir / "page.txt", "{{ TALV:x. }}\nold\n{{ /TALV:x. }}\n");
    run_result r = run_tool({"page.txt", "/Llib.ini", "/V1", "/B{{", "/E}}"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "page.txt"), "{{ TALV:x. }}\nN\n{{ /TALV:x. }}\n");
}

}  // namespace
}  // namespace talvoren::test
