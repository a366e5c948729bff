// Runs the fuzz target's checks over the files named on the command line,
// so that the seeds and every input the fuzzer ever found are checked by the
// ordinary test suite too.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "cannot read " << argv[i] << '\n';
            return 1;
        }
        const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Named before the checks, on the stream they fail on, so that a
        // failure comes after the name of the input that caused it.
        std::cerr << "checking " << argv[i] << ": " << std::flush;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        std::cerr << "passed\n";
    }
    return 0;
}
