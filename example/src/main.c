/* TALV:license. keep this header in sync */
old license text
/* /TALV:license. */

#include <stdio.h>
/* TALV:version. */
#define EXAMPLE_VERSION "1.0.0"
/* /TALV:version. */

int main(void) {
    printf("%s\n", EXAMPLE_VERSION);
    return 0;
}
