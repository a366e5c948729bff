#pragma once

// The Linux kernel's set of signals, laid out as its calls read it: an array
// of unsigned long, signal n at bit (n - 1) % bits-per-word of word
// (n - 1) / bits-per-word. On a 32-bit big-endian processor no 64-bit
// integer has that layout: its two halves are the words the other way round.

#include "signal_mask.h"

#include <array>
#include <climits>
#include <cstddef>

namespace console {

// The kernel's number of signals (_NSIG in its headers): 128 on MIPS, 64 on
// every other processor Linux runs on.
#if defined(__mips__)
constexpr int KERNEL_SIGNALS = 128;
#else
constexpr int KERNEL_SIGNALS = 64;
#endif

using KernelSetWord = unsigned long;
constexpr int KERNEL_WORD_BITS = static_cast<int>(sizeof(KernelSetWord) * CHAR_BIT);
using KernelSignalSet = std::array<KernelSetWord, KERNEL_SIGNALS / KERNEL_WORD_BITS>;
static_assert(KERNEL_SIGNALS <= SignalMask::CAPACITY);

// Where signal `signal_number` (1 to KERNEL_SIGNALS) is in the set.
struct KernelSetBit {
    std::size_t word;
    KernelSetWord bit;
};

constexpr KernelSetBit kernel_set_bit(int signal_number)
{
    const auto index = static_cast<unsigned>(signal_number - 1);
    return {index / KERNEL_WORD_BITS, KernelSetWord{1} << (index % KERNEL_WORD_BITS)};
}

inline KernelSignalSet kernel_set_of(const SignalMask& mask)
{
    KernelSignalSet set{};
    for (int signal_number = 1; signal_number <= KERNEL_SIGNALS; ++signal_number) {
        if (mask.has(signal_number)) {
            const KernelSetBit place = kernel_set_bit(signal_number);
            set.at(place.word) |= place.bit;
        }
    }
    return set;
}

inline SignalMask mask_of_kernel_set(const KernelSignalSet& set)
{
    SignalMask mask;
    for (int signal_number = 1; signal_number <= KERNEL_SIGNALS; ++signal_number) {
        const KernelSetBit place = kernel_set_bit(signal_number);
        if ((set.at(place.word) & place.bit) != 0) {
            mask.add(signal_number);
        }
    }
    return mask;
}

} // namespace console
