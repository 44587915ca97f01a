#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fatal.h"
#include "fs/host.h"

extern char** environ;

namespace talvoren::test {

namespace {

const char scratch_marker[] = "/talvoren-test-";

std::string slurp_fd(int fd) {
    std::string text;
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

void throwing_hook(int code, const std::string& message) { throw fatal_error{code, message}; }

}  // namespace

scratch_dir::scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + scratch_marker + std::string("XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    // The real path, so that DOS paths built from it resolve from the host root.
    std::error_code ec;
    path_ = std::filesystem::canonical(buf.data(), ec).string();
}

scratch_dir::~scratch_dir() {
    // Removes only what this object made: a scratch directory of its own name.
    if (path_.find(scratch_marker) == std::string::npos) {
        return;
    }
    std::error_code ec;
    // Read-only directories are made writable so that their entries can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::dos() const { return dos_path(path_) + "\\"; }

std::string dos_path(const std::string& host_path) {
    std::string dos = "C:";
    for (char c : host_path)
        dos += (c == '/') ? '\\' : c;
    if (dos == "C:")
        dos += '\\';
    return dos;
}

void write_file(const std::string& host_path, const std::string& bytes) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << host_path;
}

std::string read_file(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& host_path) {
    struct stat st {};
    return ::lstat(host_path.c_str(), &st) == 0;
}

void make_dir(const std::string& host_path) {
    std::error_code ec;
    std::filesystem::create_directories(host_path, ec);
    if (ec)
        ADD_FAILURE() << "cannot create " << host_path;
}

run_result run_tool(const std::vector<std::string>& args, const std::string& cwd) {
    run_result result;
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    // Standard error goes to a file so that no pipe can fill up while the other
    // is read.
    char err_name[] = "/tmp/talvoren-err-XXXXXX";
    int err_fd = mkstemp(err_name);

    std::vector<std::string> argv_text;
    argv_text.push_back(TALVOREN_BINARY);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        int null_fd = ::open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_fd, 2);
        ::close(out_pipe[0]);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    ::close(out_pipe[1]);
    result.out = slurp_fd(out_pipe[0]);
    ::close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(err_fd, 0, SEEK_SET);
    result.err = slurp_fd(err_fd);
    ::close(err_fd);
    unlink(err_name);
    return result;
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
                                      const std::string& target) {
    return fails("replace_file") ? 1
                                 : file_services_wrapper::replace_file(handle, replacement, target);
}

}  // namespace talvoren::test
