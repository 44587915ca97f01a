// What every host folder (fs/posix, fs/win) provides besides its file services:
// the services object, the command tail as the host hands it over, and the
// console key of the usage pause. The build links exactly one host.
#pragma once

#include <string>

#include "fs/file_services.h"

namespace talvoren {

// The host implementation of the file services, created on first use.
file_services& host_file_services();

// The command tail of this process. `argc` and `argv` are main's; a host whose
// system keeps the tail itself may ignore them.
std::string host_command_tail(int argc, const char* const* argv);

// `arg`, one argument as the host's users write it, in the form the command
// tail's words take: on POSIX '/' becomes '\' throughout a file pattern
// (`pattern`) and in the value of a /L, /D or /P option; on Windows, whose tail
// is the system's own text, it stays as it is.
std::string host_argument_word(std::string arg, bool pattern);

// The separator the host's users write between the components of a path ('/' on
// POSIX), for the relative paths that progress lines and messages show.
char host_path_separator();

// Whether the host's file systems usually ignore letter case in names, so that
// git matches its ignore rules with ASCII letter case ignored there (Windows and
// macOS), or not (other POSIX hosts).
bool host_names_ignore_case();

// The processors this process may run on (its affinity, where the host has one),
// at least 1.
int host_processor_count();

// Waits for one key, without echo, when standard input is a terminal; returns at
// once otherwise, so that scripts never hang.
void wait_for_key();

// Makes standard output and standard error pass the tool's bytes unchanged (no
// line-end translation where the host's C library would add one).
void prepare_standard_streams();

}  // namespace talvoren
