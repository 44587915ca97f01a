/*
 * Ends a call that has too few words by printing the banner and a two-part help text on standard
 * error, then leaving the process. show_usage is the gate: it has show_banner print first, tests
 * the word count and stops between the two text tables for a key. With enough words both functions
 * return without output and the run goes on.
 */
#include "driver/usage.h"

#include <cstdio>
#include <cstdlib>

#include "base/fatal.h"
#include "base/version.h"
#include "fs/host.h"

namespace talvoren {

namespace {

// The banner: program name, product name and version, then one line of description.
constexpr char banner_format[] = "%s - %s %s\n";
constexpr char banner_product[] = "Talvoren";
constexpr char banner_description[] =
    "Keeps marked sections of source and text files up to date from a library";

// Ends in the key prompt without a line end, so the cursor stays beside it during the wait.
const char* const usage_first[] = {
    "Use:  TALVOREN spec /Llib /Vver [/Sxy] [/Ddest] [/Brem_begin] [/Erem_end] [/X]\n",
    "Desc:\n",
    "      Open each file in spec, updating all sections to version ver using the\n",
    "      library lib. Each section is a block of text starting with:\n",
    "      \"b TALV:id. e\" and ending with \"b /TALV:id. e\"; 'b' and 'e' are re-\n",
    "      mark strings which can be specified with parameters /B and /E, or are\n",
    "      guessed according to source file extension. Start tokens guessed:\n\n",
    "      .C .H .API     = /*    .CPP .HPP = //   .PRG .CH = *   .HTM    = <!--\n",
    "      .INI .SYS .BAT = rem   .MNU      = ;    .ASM     = #   other   = #\n\n",
    "      End tokens guessed: */ for .C, .H, .API; --> for .HTM, empty string\n",
    "      otherwise; any text can follow 'id.' and is simply ignored.\n\n",
    "      If a destination directory is specified (/D), updated files are created\n",
    "      in that directory with original names; else, files are updated in\n",
    "      place, i.e. original files are overwritten. Parameter /X can be used\n",
    "      to avoid long file name matching under Windows 95 (this program supports\n",
    "      long names otherwise). Filespec can include multiple * and ? even under\n",
    "      real Ms-Dos.\n",
    "\nPress any key...",
};

// The two line ends at its start leave the prompt's line and add a blank one.
const char* const usage_second[] = {
    "\n\n      The library file is a text file formatted like an .INI file for Windows;\n",
    "      each section starts with [id:ver] and ends with the next section or the\n",
    "      end of file. The characters '[' and ']' enclosing id:ver can be changed\n",
    "      by using parameter /Sxy - x stands for prefix and y for suffix (each one\n",
    "      is 1 character long).\n",
    "      Error level is set on exit to:\n\n",
    "      0  no errors                 1  missing/wrong command line parameters\n",
    "      2  read/write/open error     3  id not found/syntax error\n",
    "      4  string too long           5  insufficient memory\n\n",
    "      All strings are case sensitive; Dos/Windows, Macintosh and Unix text\n",
    "      files are supported. All existing files are overwritten without notice.\n",
};

// The count is passed because the array arrives as a bare pointer. The flush brings out the prompt
// before the wait, even if standard error is buffered.
void write_lines(const char* const* lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::fputs(lines[i], stderr);
    }
    std::fflush(stderr);
}

}  // namespace

// The count includes the reserved entry 0, so 4 means three real words, as in spec, /Llib and
// /Vver; spec and /Llib alone give 3 and print the banner.
void show_banner(int arg_count) {
    if (arg_count >= 4) {
        return;
    }
    std::fprintf(stderr, banner_format, program_name, banner_product, talvoren_version);
    std::fputs(banner_description, stderr);
    std::fputs("\n\n", stderr);
    std::fflush(stderr);
}

// Does not return below 4: std::exit runs no destructors of the callers' local objects, so
// whatever depends on them must be finished before this call.
void show_usage(int arg_count) {
    show_banner(arg_count);
    if (arg_count >= 4) {
        return;
    }
    write_lines(usage_first, sizeof usage_first / sizeof usage_first[0]);
    wait_for_key();
    write_lines(usage_second, sizeof usage_second / sizeof usage_second[0]);
    std::fflush(stdout);
    std::exit(exit_ok);
}

}  // namespace talvoren
