/* TALV:license. keep this header in sync */
Copyright (C) 2026 Example Project.
Licensed under the terms in LICENSE.txt.
/* /TALV:license. */

#include <stdio.h>
/* TALV:version. */
#define EXAMPLE_VERSION "2.0.0"
/* /TALV:version. */

int main(void) {
    printf("%s\n", EXAMPLE_VERSION);
    return 0;
}
