/*
 * Sets up out-of-memory handling and the standard streams before starting the run.
 */
#include "base/fatal.h"
#include "driver/run.h"
#include "fs/host.h"

int main(int argc, char** argv) {
    talvoren::install_out_of_memory_handler();
    talvoren::prepare_standard_streams();
    return talvoren::run_talvoren(argc, argv);
}
