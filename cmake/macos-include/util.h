/* openpty() as macOS's manual page openpty(3) documents it in <util.h>,
 * which the macOS headers of the Zig toolchain lack. Written here for the
 * macOS compile check only (cmake/zig.cmake puts this folder on that build's
 * include path): on a Mac the system's own <util.h> is used. */
#ifndef SURVEY_MACOS_UTIL_H
#define SURVEY_MACOS_UTIL_H

#include <sys/ioctl.h>
#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

int openpty(int* amaster, int* aslave, char* name, struct termios* termp, struct winsize* winp);

#ifdef __cplusplus
}
#endif

#endif
