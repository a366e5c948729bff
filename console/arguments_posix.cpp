// The program's arguments on POSIX systems: the bytes as they are.

#include "console.h"

std::vector<std::string> program_arguments(int argc, char** argv)
{
    if (argc <= 1) {
        return {};
    }
    return {argv + 1, argv + argc};
}
