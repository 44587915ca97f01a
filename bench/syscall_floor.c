/* The system calls a run cannot do without, and nothing else: the floor that
 * speed_bench.py sets the tool's times beside.
 *
 *   syscall_floor copy SRC_DIR DST_DIR     per file of SRC_DIR: open, create,
 *                                          read and write in 256 KiB blocks (the tool's), close
 *   syscall_floor calls SRC_DIR DST_DIR    the calls the tool makes for the same
 *                                          job: a stat of every entry while listing,
 *                                          then per file open, fstat, shared lock,
 *                                          exclusive create, lock, mode copy, the
 *                                          copy, close
 *   syscall_floor inplace DIR              per file: open, create a temporary
 *                                          file, copy, close, rename it over the file
 *   syscall_floor one SRC_DIR PATTERN DST  one readdir pass over SRC_DIR that
 *                                          copies the names PATTERN (fnmatch) selects
 *
 * Built by the benchmark with the host's C compiler; not part of the tool. */
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block_size = 256 * 1024 };

static char block[block_size];

static void fail(const char* what, const char* path) {
    fprintf(stderr, "syscall_floor: %s %s\n", what, path);
    exit(1);
}

static void copy_file(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        fail("open", from);
    }
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        fail("create", to);
    }
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got < 0) {
            fail("read", from);
        }
        if (got == 0) {
            break;
        }
        if (write(out, block, (size_t)got) != got) {
            fail("write", to);
        }
        if (got < (ssize_t)sizeof block) {
            break; /* a short read of a regular file is its end */
        }
    }
    if (close(out) != 0) {
        fail("close", to);
    }
    close(in);
}

/* copy_file with the sharing locks, the source's description and the copy of
 * its mode that the tool's file services add. */
static void copy_file_as_the_tool(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || flock(in, LOCK_SH | LOCK_NB) != 0) {
        fail("open", from);
    }
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (out < 0 || flock(out, LOCK_EX | LOCK_NB) != 0 || fchmod(out, st.st_mode & 07777) != 0) {
        fail("create", to);
    }
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got < 0) {
            fail("read", from);
        }
        if (got > 0 && write(out, block, (size_t)got) != got) {
            fail("write", to);
        }
        if (got < (ssize_t)sizeof block) {
            break;
        }
    }
    if (close(out) != 0) {
        fail("close", to);
    }
    close(in);
}

static void join(char* out, size_t size, const char* dir, const char* name) {
    if ((size_t)snprintf(out, size, "%s/%s", dir, name) >= size) {
        fail("path too long", name);
    }
}

static int is_dot(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

int main(int argc, char** argv) {
    char from[4096];
    char to[4096];
    if (argc == 4 && strcmp(argv[1], "copy") == 0) {
        DIR* dir = opendir(argv[2]);
        if (dir == NULL) {
            fail("opendir", argv[2]);
        }
        for (struct dirent* e; (e = readdir(dir)) != NULL;) {
            if (!is_dot(e->d_name)) {
                join(from, sizeof from, argv[2], e->d_name);
                join(to, sizeof to, argv[3], e->d_name);
                copy_file(from, to);
            }
        }
        closedir(dir);
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "calls") == 0) {
        /* The listing looks at every entry before the first file is copied. */
        struct dirent** names = NULL;
        int count = scandir(argv[2], &names, NULL, NULL);
        int dir_fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (count < 0 || dir_fd < 0) {
            fail("scandir", argv[2]);
        }
        for (int i = 0; i < count; ++i) {
            struct stat st;
            if (!is_dot(names[i]->d_name) && fstatat(dir_fd, names[i]->d_name, &st, 0) != 0) {
                fail("stat", names[i]->d_name);
            }
        }
        close(dir_fd);
        for (int i = 0; i < count; ++i) {
            if (!is_dot(names[i]->d_name)) {
                join(from, sizeof from, argv[2], names[i]->d_name);
                join(to, sizeof to, argv[3], names[i]->d_name);
                copy_file_as_the_tool(from, to);
            }
            free(names[i]);
        }
        free(names);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "inplace") == 0) {
        /* All names first: the directory changes while the files are replaced. */
        struct dirent** names = NULL;
        int count = scandir(argv[2], &names, NULL, NULL);
        if (count < 0) {
            fail("scandir", argv[2]);
        }
        join(to, sizeof to, argv[2], "TALVOREN.$$$");
        for (int i = 0; i < count; ++i) {
            const char* name = names[i]->d_name;
            if (!is_dot(name) && strcmp(name, "TALVOREN.$$$") != 0) {
                join(from, sizeof from, argv[2], name);
                copy_file(from, to);
                if (rename(to, from) != 0) {
                    fail("rename", from);
                }
            }
            free(names[i]);
        }
        free(names);
        return 0;
    }
    if (argc == 5 && strcmp(argv[1], "one") == 0) {
        DIR* dir = opendir(argv[2]);
        if (dir == NULL) {
            fail("opendir", argv[2]);
        }
        long copied = 0;
        for (struct dirent* e; (e = readdir(dir)) != NULL;) {
            if (fnmatch(argv[3], e->d_name, 0) == 0) {
                join(from, sizeof from, argv[2], e->d_name);
                join(to, sizeof to, argv[4], e->d_name);
                copy_file(from, to);
                ++copied;
            }
        }
        closedir(dir);
        return copied > 0 ? 0 : 1;
    }
    fprintf(stderr, "usage: syscall_floor copy SRC DST | calls SRC DST | inplace DIR | one SRC PATTERN DST\n");
    return 2;
}
