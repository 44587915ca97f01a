#include "driver/diagnostics.h"
#include "driver/run.h"
#include "fs/command_line.h"
#include "fs/console.h"

int main(int argc, char** argv) {
    talvoren::install_out_of_memory_handler();
    talvoren::prepare_standard_streams();
    return talvoren::run_command_tail(talvoren::process_command_tail(argc, argv));
}
