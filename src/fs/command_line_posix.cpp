/*
 * Hands the arguments unchanged to build_command_tail, whose result is the tail.
 */
#include "driver/command_tail.h"
#include "fs/command_line.h"

namespace talvoren {

std::string process_command_tail(int argc, const char* const* argv) {
    return build_command_tail(argc, argv);
}

}  // namespace talvoren
