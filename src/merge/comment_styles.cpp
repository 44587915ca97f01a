/*
 * Finds the comment style for a long file name by walking one constant table from top to bottom.
 * For each row, the lookup cuts the blank-separated list of names into words and tests them one at
 * a time, and the first word that fits ends the whole search. Row order is therefore part of the
 * data: moving a row can change the answer for a name that fits two rows. Results are pointers
 * into the table itself, so callers neither free them nor need to copy them.
 */
#include "merge/comment_styles.h"

#include <string_view>

#include "base/ascii_case.h"

namespace talvoren {

namespace {

// These values are copied into the rows, but a copy holds just two pointers to string literals,
// which live as long as the program.
constexpr comment_style slashes = {"//", ""};
constexpr comment_style c_block = {"/*", "*/"};
constexpr comment_style hash = {"#", ""};
constexpr comment_style dashes = {"--", ""};
constexpr comment_style percent = {"%", ""};
constexpr comment_style semicolon = {";", ""};
constexpr comment_style markup = {"<!--", "-->"};

// Whole names come first, so that "CMakeLists.txt" is judged by its name and not
// by an ending a later row might list.
const comment_style_row rows[] = {
    {"CMake", "CMakeLists.txt .cmake", hash},
    {"Makefile", "Makefile GNUmakefile .mk .mak", hash},
    {"Dockerfile", "Dockerfile Containerfile Dockerfile.* .dockerfile", hash},
    {"Ruby", "Gemfile Rakefile .rb .rake .gemspec", hash},
    {"Bazel", "BUILD BUILD.bazel WORKSPACE .bzl .bazel", hash},
    {"Meson", "meson.build meson_options.txt", hash},
    {"Go module", "go.mod go.work", slashes},
    {"pip requirements", "requirements.txt", hash},
    {"Vim script", "_vimrc .vimrc .vim", {"\"", ""}},
    {"C", ".c .h", c_block},
    {"C++", ".cc .cpp .cxx .c++ .hh .hpp .hxx .h++ .inl .ipp .tpp .tcc .cu .cuh", slashes},
    {"Objective-C++", ".mm", slashes},
    {"C#", ".cs .csx", slashes},
    {"Java", ".java", slashes},
    {"Kotlin", ".kt .kts", slashes},
    {"Scala", ".scala .sc", slashes},
    {"Groovy", ".groovy .gradle", slashes},
    {"Go", ".go", slashes},
    {"Rust", ".rs", slashes},
    {"Swift", ".swift", slashes},
    {"Dart", ".dart", slashes},
    {"Zig", ".zig", slashes},
    {"JavaScript", ".js .mjs .cjs .jsx", slashes},
    {"TypeScript", ".ts .tsx .mts .cts", slashes},
    {"JSON with comments", ".jsonc .json5", slashes},
    {"Protocol Buffers", ".proto", slashes},
    {"SystemVerilog", ".sv .svh", slashes},
    {"PHP", ".php", slashes},
    {"CSS, SCSS, Less", ".css .scss .less", c_block},
    {"GNU assembler", ".s", c_block},
    {"Python", ".py .pyi .pyw", hash},
    {"Shell", ".sh .bash .zsh .ksh .bashrc .zshrc .profile", hash},
    {"Perl", ".pl .pm", hash},
    {"R", ".r", hash},
    {"YAML", ".yml .yaml", hash},
    {"TOML", ".toml", hash},
    {"Configuration", ".cfg .conf .properties", hash},
    {"git and editor settings", ".gitignore .gitattributes .gitmodules .dockerignore .editorconfig",
     hash},
    {"Elixir", ".ex .exs", hash},
    {"Julia", ".jl", hash},
    {"Nim", ".nim", hash},
    {"Tcl", ".tcl", hash},
    {"AWK", ".awk", hash},
    {"Terraform", ".tf .tfvars", hash},
    {"Nix", ".nix", hash},
    {"GraphQL", ".graphql .gql", hash},
    {"PowerShell", ".ps1 .psm1 .psd1", hash},
    {"INI", ".ini", semicolon},
    {"SQL", ".sql", dashes},
    {"Lua", ".lua", dashes},
    {"Haskell", ".hs", dashes},
    {"Elm", ".elm", dashes},
    {"Ada", ".adb .ads", dashes},
    {"VHDL", ".vhd .vhdl", dashes},
    {"Erlang", ".erl .hrl", percent},
    {"TeX, LaTeX", ".tex .sty .cls .ltx", percent},
    {"Fortran", ".f90 .f95 .f03 .f08 .f .for", {"!", ""}},
    {"Lisp", ".lisp .lsp .cl .el .asd", semicolon},
    {"Scheme, Racket", ".scm .ss .rkt", semicolon},
    {"Clojure", ".clj .cljs .cljc .edn", semicolon},
    {"Assembler", ".asm .nasm", semicolon},
    {"Batch", ".bat .cmd", {"rem", ""}},
    {"Visual Basic", ".vb .vbs", {"'", ""}},
    {"Pascal", ".pas .pp .dpr", {"{", "}"}},
    {"OCaml", ".ml .mli", {"(*", "*)"}},
    {"HTML", ".html .htm .xhtml", markup},
    {"XML, SVG", ".xml .xsd .xsl .xslt .svg .xaml .plist .csproj .vcxproj .props .targets", markup},
    {"Markdown", ".md .markdown", markup},
};

// The length test has to come first: with a shorter name the subtraction would wrap round and
// substr would throw. A name that equals the tail also counts, so ".vimrc" fits the word ".vimrc".
bool ends_with_ignoring_case(std::string_view name, std::string_view tail) {
    return name.size() >= tail.size() &&
           equal_ignoring_ascii_case(name.substr(name.size() - tail.size()), tail);
}

// The word must not be empty, since front() needs a character; row_matches sees to that.
bool word_matches(std::string_view name, std::string_view word) {
    // The comparison runs from the end of the name, so "a.cc" does not fit ".c", while
    // "page.html.php" fits ".php" and not ".html".
    if (word.front() == '.') {
        return ends_with_ignoring_case(name, word);
    }
    // For "Dockerfile.*" the stem is "Dockerfile." with 11 characters. "Dockerfile.dev" fits, but
    // a bare "Dockerfile." does not, because something must follow the dot.
    if (word.size() >= 2 && word.substr(word.size() - 2) == ".*") {
        const std::string_view stem = word.substr(0, word.size() - 1);  // the dot stays
        return name.size() > stem.size() &&
               equal_ignoring_ascii_case(name.substr(0, stem.size()), stem);
    }
    return equal_ignoring_ascii_case(name, word);
}

bool row_matches(std::string_view name, const comment_style_row& row) {
    std::string_view words = row.names;
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        // At the last word find gives npos, and substr then takes all that is left.
        const std::string_view word = words.substr(0, blank);
        // Two blanks in a row give an empty word, which is passed over here.
        if (!word.empty() && word_matches(name, word)) {
            return true;
        }
        if (blank == std::string_view::npos) {
            break;
        }
        words.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace

// The count is taken from the array's size, so a new row needs no change here.
const comment_style_row* comment_style_rows(std::size_t& count) {
    count = sizeof rows / sizeof rows[0];
    return rows;
}

// "Dockerfile.md" shows the effect of the order: it fits both "Dockerfile.*" and ".md", and gets
// the hash style because the Dockerfile row stands before the Markdown row. A directory in front
// of the name would defeat the words that match a whole name.
const comment_style_row* find_comment_style(const std::string& long_name) {
    for (const comment_style_row& row : rows) {
        if (row_matches(long_name, row)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace talvoren
