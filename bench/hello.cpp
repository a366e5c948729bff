// The yardstick of the start-up benchmark: the least a C++ program with
// iostreams costs.
#include <iostream>

int main()
{
    std::cout << "Hello, world!\n";
}
