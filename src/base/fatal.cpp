#include "base/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "fs/host.h"

namespace talvoren {

namespace {

fatal_hook installed_hook = nullptr;

const char program_name[] = "TALVOREN";

// The banner: program name, product name and version, then one line of description.
constexpr char banner_format[] = "%s - %s %s\n";
constexpr char banner_product[] = "Talvoren";
constexpr char banner_version[] = "1.2";
constexpr char banner_description[] =
    "Keeps marked sections of source and text files up to date from a library";

// The banner is part of the product's identity; a checksum computed at compile
// time guards it against accidental edits.
constexpr unsigned long long banner_checksum(const char* text, unsigned long long sum) {
    return *text == '\0'
               ? sum
               : banner_checksum(text + 1,
                                 (sum * 31u + static_cast<unsigned char>(*text)) % 1000000007u);
}
constexpr unsigned long long full_banner_checksum() {
    return banner_checksum(
        banner_description,
        banner_checksum(banner_version,
                        banner_checksum(banner_product, banner_checksum(banner_format, 7))));
}
static_assert(full_banner_checksum() == 599813355ull, "the banner text was altered");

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

// Formats into a buffer on the stack when the message fits, so that the
// out-of-memory path needs no heap.
struct formatted {
    char small[4096];
    std::vector<char> large;
    const char* text = small;
    std::size_t size = 0;
};

void format_message(formatted& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(out.small, sizeof out.small, format, copy);
    va_end(copy);
    if (needed <= 0) {
        out.small[0] = '\0';
        return;
    }
    out.size = static_cast<std::size_t>(needed);
    if (out.size >= sizeof out.small) {
        out.large.resize(out.size + 1);
        std::vsnprintf(out.large.data(), out.large.size(), format, args);
        out.text = out.large.data();
    }
}

void out_of_memory() { fatal(exit_out_of_memory, "out of memory"); }

void write_lines(const char* const* lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::fputs(lines[i], stderr);
    }
    std::fflush(stderr);
}

}  // namespace

void set_fatal_hook(fatal_hook hook) { installed_hook = hook; }

void fatal(int code, const char* format, ...) {
    formatted message;
    const bool has_message = format != nullptr && *format != '\0';
    if (has_message) {
        va_list args;
        va_start(args, format);
        format_message(message, format, args);
        va_end(args);
    }
    if (installed_hook != nullptr) {
        installed_hook(code, std::string(message.text, message.size));
        std::abort();  // a hook must not return
    }
    if (has_message) {
        // The message goes out as bytes: a '%' in a name is never a directive.
        std::fputs(program_name, stdout);
        std::fputs(": ", stdout);
        std::fwrite(message.text, 1, message.size, stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    std::exit(code);
}

int check_read(int result, const std::string& file_name) {
    if (result == read_failed) {
        fatal(exit_io_error, "error reading from \"%s\"", file_name.c_str());
    }
    if (result == read_too_long) {
        fatal(exit_string_too_long, "string too long in \"%s\"", file_name.c_str());
    }
    return result;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void show_banner(int arg_count) {
    if (arg_count >= 4) {
        return;
    }
    std::fprintf(stderr, banner_format, program_name, banner_product, banner_version);
    std::fputs(banner_description, stderr);
    std::fputs("\n\n", stderr);
    std::fflush(stderr);
}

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
