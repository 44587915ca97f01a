#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fatal.h"
#include "fs/host.h"

namespace talvoren::test {

namespace {

void throwing_hook(int code, const std::string& message) { throw fatal_error{code, message}; }

}  // namespace

void write_file(const std::string& host_path, const std::string& bytes) {
    std::ofstream out(std::filesystem::u8path(host_path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << host_path;
}

std::string read_file(const std::string& host_path) {
    std::ifstream in(std::filesystem::u8path(host_path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void make_dir(const std::string& host_path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(host_path), ec);
    if (ec)
        ADD_FAILURE() << "cannot create " << host_path;
}

std::string short_name_of(const std::string& host_path) {
    std::string out;
    EXPECT_EQ(fs().get_short_path(dos_path(host_path), out), 0) << host_path;
    return out.substr(out.rfind('\\') + 1);
}

std::string sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += line;
    return joined;
}

std::string command_tail_of(const std::vector<std::string>& args) {
    std::string tail;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        const char letter = arg.size() >= 2 && arg[0] == '/' ? arg[1] : '\0';
        const bool project = letter == 'P' || letter == 'p';
        const bool path_option =
            project || letter == 'L' || letter == 'l' || letter == 'D' || letter == 'd';
        // Every word that is not an option is a file pattern; so is the first,
        // unless it names a project file.
        const bool pattern = (i == 0 && !project) || arg.empty() || arg[0] != '/';
        for (std::size_t k = pattern ? 0 : 2; (pattern || path_option) && k < arg.size(); ++k) {
            if (arg[k] == '/')
                arg[k] = '\\';
        }
        if (i > 0)
            tail += ' ';
        const bool quote = (arg.empty() || arg.find(' ') != std::string::npos) &&
                           arg.find('"') == std::string::npos;
        tail += quote ? "\"" + arg + "\"" : arg;
    }
    return tail;
}

fatal_error expect_fatal(const std::function<void()>& body) {
    set_fatal_hook(throwing_hook);
    try {
        body();
    } catch (const fatal_error& e) {
        set_fatal_hook(nullptr);
        return e;
    }
    set_fatal_hook(nullptr);
    ADD_FAILURE() << "expected the run to end through fatal()";
    return fatal_error{-1, ""};
}

fatal_catcher::fatal_catcher() { set_fatal_hook(throwing_hook); }
fatal_catcher::~fatal_catcher() { set_fatal_hook(nullptr); }

fault_file_services::fault_file_services() : file_services_wrapper(&host_file_services()) {}

bool fault_file_services::fails(const char* operation) {
    if (failing.count(operation) == 0)
        return false;
    return calls_[operation]++ >= fail_after;
}

int fault_file_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    return fails("lfn_open") ? -1 : file_services_wrapper::lfn_open(path, flags, attributes);
}
int fault_file_services::open(const std::string& path, int flags, int permission) {
    return fails("open") ? -1 : file_services_wrapper::open(path, flags, permission);
}
long fault_file_services::read(int handle, char* buffer, long count) {
    return fails("read") ? -1 : file_services_wrapper::read(handle, buffer, count);
}
long fault_file_services::write(int handle, const char* buffer, long count) {
    return fails("write") ? -1 : file_services_wrapper::write(handle, buffer, count);
}
int fault_file_services::close(int handle) {
    if (fails("close")) {
        file_services_wrapper::close(handle);
        return -1;
    }
    return file_services_wrapper::close(handle);
}
int fault_file_services::delete_file(const std::string& path) {
    return fails("delete_file") ? 1 : file_services_wrapper::delete_file(path);
}
int fault_file_services::rename(const std::string& old_path, const std::string& new_path) {
    return fails("rename") ? 1 : file_services_wrapper::rename(old_path, new_path);
}
int fault_file_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    return fails("lfn_rename") ? 1 : file_services_wrapper::lfn_rename(old_path, new_path);
}
int fault_file_services::set_file_time(int handle, const file_time& time) {
    return fails("set_file_time") ? 1 : file_services_wrapper::set_file_time(handle, time);
}
int fault_file_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    return fails("lfn_set_attributes")
               ? 1
               : file_services_wrapper::lfn_set_attributes(path, attributes);
}
int fault_file_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    return fails("lfn_set_write_time") ? 1 : file_services_wrapper::lfn_set_write_time(path, time);
}
int fault_file_services::set_attributes(const std::string& path, unsigned attributes) {
    return fails("set_attributes") ? 1 : file_services_wrapper::set_attributes(path, attributes);
}
int fault_file_services::copy_permissions(int source_handle, int handle) {
    return fails("copy_permissions")
               ? 1
               : file_services_wrapper::copy_permissions(source_handle, handle);
}
int fault_file_services::replace_file(int handle, const std::string& replacement,
                                      const std::string& target, const file_stamp* opened) {
    return fails("replace_file")
               ? 1
               : file_services_wrapper::replace_file(handle, replacement, target, opened);
}

std::string completed(const std::string& name, int count) {
    return "Processing \"" + name + "\": completed - " + std::to_string(count) +
           " substitution(s)\n";
}

}  // namespace talvoren::test
