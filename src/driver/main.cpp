#include "base/fatal.h"
#include "driver/run.h"

int main(int argc, char** argv) {
    talvoren::install_out_of_memory_handler();
    return talvoren::run_talvoren(argc, argv);
}
