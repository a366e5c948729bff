#pragma once

#include <cerrno>

namespace console {

// A system call again for as long as a signal handler interrupts it.
template <typename Call>
auto retry_on_eintr(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

} // namespace console
