#pragma once

// A case of a table of tests shows by its name, in a failure message and in
// the list of tests, where it would otherwise show as bytes, addresses that
// change from run to run among them. A test file with such tables says
// `using support::PrintTo;` in its own namespace, where the cases' lookup
// finds it.

#include <concepts>
#include <ostream>

namespace support {

template <typename Case>
requires requires(const Case& named)
{
    {
        named.name
        } -> std::convertible_to<const char*>;
}
void PrintTo(const Case& named, std::ostream* out)
{
    *out << named.name;
}

} // namespace support
