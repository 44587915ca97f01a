// The command tail: any tail splits into words that are pieces of it in order;
// arguments without a double quote come back from the tail built of them; the
// option reader ends every bad run with an error of code 1; escapes always
// advance and a decoded value holds no NUL.
#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "driver/command_tail.h"
#include "driver/options.h"
#include "fs/host.h"
#include "fuzz_support.h"

using namespace talvoren;
using namespace talvoren::fuzz;

namespace {

// The argument as it must stand in the tail: '/' turned into '\' in the file
// patterns (word 1, unless it is a /P word, and every word not beginning with
// '/') and in the values of /L, /D and /P.
std::string as_in_tail(std::string arg, std::size_t index) {
    const bool path_option =
        arg.size() >= 2 && arg[0] == '/' && std::string("LlDdPp").find(arg[1]) != std::string::npos;
    const bool project = arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'P' || arg[1] == 'p');
    const bool pattern = (index == 1 && !project) || arg.empty() || arg[0] != '/';
    const std::size_t from = pattern ? 0 : (path_option ? 2 : arg.size());
    for (std::size_t k = from; k < arg.size(); ++k) {
        if (arg[k] == '/')
            arg[k] = '\\';
    }
    return arg;
}

void check_split(const std::string& tail) {
    const std::vector<std::string> words = split_command_tail(tail);
    check(!words.empty() && words[0].empty(), "entry 0 is not reserved");
    std::size_t at = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::size_t found = tail.find(words[i], at);
        check(found != std::string::npos, "a word is not a piece of the tail");
        at = found + words[i].size();
    }
}

void check_round_trip(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"talvoren"};
    for (const std::string& arg : args) {
        if (arg.find('"') != std::string::npos || arg.find('\0') != std::string::npos)
            return;
        argv.push_back(arg.c_str());
    }
    const std::string tail = host_command_tail(static_cast<int>(argv.size()), argv.data());
    const std::vector<std::string> words = split_command_tail(tail);
    check(words.size() == args.size() + 1, "word count differs from the argument count");
    for (std::size_t i = 0; i < args.size(); ++i) {
        check(words[i + 1] == as_in_tail(args[i], i + 1), "word differs from its argument");
    }
}

void check_escapes(const std::string& value) {
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t before = pos;
        parse_escape(value, pos);
        check(pos > before && pos <= before + 5, "an escape advanced by 0 or more than 5");
    }
    const std::string decoded = decode_option_value(value);
    check(decoded.find('\0') == std::string::npos, "decoded value holds a NUL");
    check(decoded.size() <= value.size(), "decoded value is longer than the value");
    if (value.find('\\') == std::string::npos) {
        check(decoded == value.substr(0, value.find('\0')), "plain value changed by decoding");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    check_split(input);
    check_escapes(input);

    std::vector<std::string> args;
    byte_source in(data, size);
    while (!in.empty())
        args.push_back(in.until('\n'));
    check_round_trip(args);

    // No file exists: /L and /D values are refused, the rest is read.
    memory_file_services files;
    fs_override use(&files);
    const std::vector<std::string> words = split_command_tail(input);
    const parsed_options parsed = parse_options(words);
    run_options options;
    if (const status error = resolve_options(parsed, files, options)) {
        check(error->code == exit_bad_parameters, "an option error ended with a code other than 1");
        return 0;
    }
    if (options.begin_remark) {
        check(options.begin_remark->find('\0') == std::string::npos, "/B value holds a NUL");
    }
    if (options.end_remark) {
        check(options.end_remark->find('\0') == std::string::npos, "/E value holds a NUL");
    }
    return 0;
}
