/*
 * Switches the terminal out of line mode for a single read, then puts the saved settings back.
 */
#include "fs/host.h"

#include <termios.h>
#include <unistd.h>

namespace talvoren {

void wait_for_key() {
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // One byte is enough and no timer runs, so read() blocks until a key comes.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        char key = 0;
        // A failed read also ends the pause; the settings are restored either way.
        ssize_t got = read(STDIN_FILENO, &key, 1);
        (void)got;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

// POSIX streams never translate line ends.
void prepare_standard_streams() {}

}  // namespace talvoren
