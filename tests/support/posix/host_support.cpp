// The POSIX side of the test support: scratch directories under TMPDIR, the
// built binary run through fork and exec, and the host's view of files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/posix/spawn_support.h"
#include "support/test_support.h"

// Handed to execve so that the tool runs with the test program's own environment.
extern char** environ;

namespace talvoren::test {

namespace {

// Part of every scratch path; the destructor deletes nothing whose path lacks it.
const char scratch_marker[] = "/talvoren-test-";

// Reads until end of file; an error ends it too and returns what came so far. On a pipe the end
// comes only once every write end is closed.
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

}  // namespace

scratch_dir::scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + scratch_marker + std::string("XXXXXX");
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator.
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
    // The iterator enters a directory on the increment, after the body has made it accessible.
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

// "/tmp/x" becomes "C:\tmp\x", and an empty path becomes the root "C:\".
std::string dos_path(const std::string& host_path) {
    std::string dos = "C:";
    for (char c : host_path)
        dos += (c == '/') ? '\\' : c;
    if (dos == "C:")
        dos += '\\';
    return dos;
}

// lstat looks at the entry itself, so a link whose target is gone still exists.
bool file_exists(const std::string& host_path) {
    struct stat st {};
    return ::lstat(host_path.c_str(), &st) == 0;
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
    argv_text.push_back(guard_tool());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into argv_text, which must be complete before they are taken and stay
    // unchanged until the exec.
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit so that it never runs the test program's exit handlers.
        // Code 126 means the directory could not be entered, 127 that the tool could not be
        // started.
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
    // The output is drained before waiting, since a child blocked on a full pipe would never end.
    // The parent's write end has to be closed by now, or this read would not see the end.
    result.out = slurp_fd(out_pipe[0]);
    ::close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal gives 128 plus its number, so signal 9 is reported as 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child's standard error shares this descriptor's offset, which now stands behind the text
    // it wrote.
    lseek(err_fd, 0, SEEK_SET);
    result.err = slurp_fd(err_fd);
    ::close(err_fd);
    unlink(err_name);
    return result;
}

void set_read_only(const std::string& host_path, bool read_only) {
    struct stat st {};
    ASSERT_EQ(::stat(host_path.c_str(), &st), 0) << host_path;
    // Setting clears all three write bits, and clearing gives back only the owner's: 0664 becomes
    // 0444 and then 0644, not 0664 again.
    const mode_t mode = read_only ? (st.st_mode & 07555) : (st.st_mode | S_IWUSR);
    ASSERT_EQ(::chmod(host_path.c_str(), mode), 0) << host_path;
}

bool is_read_only(const std::string& host_path) {
    struct stat st {};
    EXPECT_EQ(::stat(host_path.c_str(), &st), 0) << host_path;
    return (st.st_mode & S_IWUSR) == 0;
}

// A leading dot is all it takes to hide a name on POSIX, so this only checks that there is one.
// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
void hide_dot_entry(const std::string& host_path) {
    const std::size_t slash = host_path.rfind('/');
    EXPECT_EQ(host_path.compare(slash + 1, 1, "."), 0) << host_path << " is no dot name";
}

file_time modified_time_of(const std::string& host_path) {
    struct stat st {};
    EXPECT_EQ(::stat(host_path.c_str(), &st), 0) << host_path;
    return file_time{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

void set_modified_time(const std::string& host_path, const file_time& time) {
    const timespec when = {static_cast<time_t>(time.seconds), time.nanoseconds};
    // The access time is set to the same value, as the call takes both.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, host_path.c_str(), times, 0), 0) << host_path;
}

// Reserves addresses without swap space behind them, so a huge size costs little. The pages read
// as zeros and cannot be written; release_range must get the same size, and a null result means
// the reservation failed.
const char* reserve_range(std::size_t size) {
    void* range =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return range == MAP_FAILED ? nullptr : static_cast<const char*>(range);
}

void release_range(const char* range, std::size_t size) {
    ::munmap(const_cast<char*>(range), size);
}

// Takes an exclusive lock that conflicts with flock on any separate open of the file, even in this
// process. LOCK_NB makes a lock held elsewhere fail at once instead of hanging the test.
file_holder::file_holder(const std::string& host_path) {
    handle_ = ::open(host_path.c_str(), O_RDWR);
    if (handle_ < 0 || ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) {
        ADD_FAILURE() << "cannot hold " << host_path;
    }
}

// No unlock is needed, as the lock goes with the last descriptor of this open.
file_holder::~file_holder() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

}  // namespace talvoren::test
