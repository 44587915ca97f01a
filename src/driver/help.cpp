/*
 * Answers a lone --help or --version on standard output and ends the process. The usage text is
 * one constant: help_text hands it out and show_help_or_version prints the same array, so the two
 * cannot differ. The version line is put together from talvoren_version on each call. With other
 * words, show_help_or_version writes nothing and control goes back to its caller.
 */
#include "driver/help.h"

#include <cstdio>
#include <cstdlib>

#include "base/fatal.h"
#include "base/version.h"

namespace talvoren {

namespace {

// Kept to 79 columns; the manual page holds the full reference.
constexpr char help[] =
    "Usage: talvoren spec... /Llib /Vver [options]\n"
    "       talvoren /Pfile [more words]\n"
    "       talvoren --help | --version\n"
    "\n"
    "Replaces the body of every marked section (\"b TALV:id. e\" ... \"b /TALV:id. e\",\n"
    "b and e the remarks of the file's language) in the files that spec selects\n"
    "with the body of section [id:ver] of the library lib.\n"
    "\n"
    "  spec        files to update; * and ? match long and short names; every\n"
    "              word that does not begin with / is one more pattern\n"
    "  /Llib       the library file\n"
    "  /Vver       the version of the library's sections to use\n"
    "  /Sxy        header delimiters x and y instead of [ and ]\n"
    "  /Ddest      write the updated files into the existing directory dest\n"
    "  /Brem       begin remark of the tags (guessed from the extension otherwise)\n"
    "  /Erem       end remark of the tags\n"
    "  /X          match the file pattern against short names only\n"
    "  /C          check: write nothing, print a diff of every file that would\n"
    "              change, exit code 6 when one would\n"
    "  /U          write only what changed; a file already up to date is left\n"
    "  /Q          quiet: no progress line for a file that needs nothing written\n"
    "  /R          also in every directory below the pattern's (not hidden ones,\n"
    "              not links); with /D the tree is mirrored below dest\n"
    "  /Ipattern   skip files and directories whose name matches; repeatable\n"
    "  /F          flush: every file the run writes reaches the disk before it\n"
    "              replaces its source or is closed\n"
    "  /T          choose the remarks by the file's language (its long name);\n"
    "              a file of no known language is skipped\n"
    "  /Aid        add section id where a file has none, after a first line that\n"
    "              must stay first; repeatable\n"
    "  /G          skip what git would ignore (.gitignore files, .git/info/exclude)\n"
    "              and never enter .git\n"
    "  /Jn         use n threads (1 to 64; default: the processors, at most 8); the\n"
    "              output is the same for every n\n"
    "  /Pfile      read more words (options and patterns) from file, here;\n"
    "              blank lines and lines beginning with # are skipped\n"
    "\n"
    "Values of /V, /B, /E and /S understand escapes (\\n, \\t, \\x41, \\d65, \\101).\n"
    "\n"
    "Exit codes:\n"
    "  0  no errors                     1  missing/wrong command line parameters\n"
    "  2  read/write/open error         3  id not found/syntax error\n"
    "  4  string too long               5  insufficient memory\n"
    "  6  check (/C): at least one file would change\n"
    "\n"
    "See the manual page talvoren(1) for the full reference.\n";

}  // namespace

// The pointer is to static storage: it stays valid for the whole run and must not be freed.
const char* help_text() { return help; }

// Starting from a std::string makes each + a concatenation; two plain character pointers could not
// be added.
std::string version_line() { return std::string("talvoren ") + talvoren_version + "\n"; }

void show_help_or_version(const std::vector<std::string>& words) {
    // Entry 0 is counted, so 2 means exactly one word: "--help /Q" gives 3 entries and returns.
    // The test also keeps words[1] in range for an empty vector.
    if (words.size() != 2) {
        return;
    }
    if (words[1] == "--help") {
        std::fputs(help, stdout);
    } else if (words[1] == "--version") {
        // The temporary string lives until the end of this statement, so c_str() stays valid while
        // fputs reads it.
        std::fputs(version_line().c_str(), stdout);
    } else {
        // Must leave here: falling through would end the process with exit_ok for any single word.
        return;
    }
    std::fflush(stdout);
    // std::exit does not unwind the stack, so local objects of the callers are not destroyed.
    std::exit(exit_ok);
}

}  // namespace talvoren
