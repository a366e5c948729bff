// Runs a command in a session of its own, where it has no controlling
// terminal, waits for it and exits as it did (128 plus the number of the
// signal that ended it): what util-linux's `setsid -w` does, for the tests
// on systems without it.
//
//   without_terminal COMMAND [ARGUMENT...]

#include <cerrno>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        (void)std::fputs("usage: without_terminal COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    // A process that leads no process group, as the child of a fork does
    // not, can always make a session of its own.
    const pid_t child = fork();
    if (child < 0) {
        std::perror("without_terminal: fork");
        return 127;
    }
    if (child == 0) {
        if (setsid() < 0) {
            std::perror("without_terminal: setsid");
            _exit(127);
        }
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("without_terminal: waitpid");
            return 127;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
