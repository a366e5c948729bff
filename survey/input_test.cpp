#include "case_names.h"
#include "input.h"
#include "test_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using support::PrintTo;

using namespace std::string_literals;

// A reader that hands out the chunks given, one per read, as a pipe or a
// terminal does, then the end or the failure given.
struct Chunks {
    std::vector<std::string> chunks;
    std::error_code failure{};
    std::size_t reads = 0;

    std::size_t operator()(std::span<char> buffer, std::error_code& error)
    {
        if (reads >= chunks.size()) {
            ++reads;
            error = failure;
            return 0;
        }
        const auto& chunk = chunks[reads++];
        EXPECT_LE(chunk.size(), buffer.size());
        chunk.copy(buffer.data(), chunk.size());
        return chunk.size();
    }
};

// Up to the bound of what a test keeps: input that never ends fails the test.
std::string read_all(InputBuffer& buffer)
{
    std::istream in(&buffer);
    std::string read;
    for (std::istreambuf_iterator<char> next(in), end; next != end; ++next) {
        if (read.size() == support::OUTPUT_BOUND) {
            support::fail_past_the_bound(support::OUTPUT_BOUND);
            break;
        }
        read += *next;
    }
    return read;
}

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string read;
};

class Input : public testing::TestWithParam<Case> {};

TEST_P(Input, HandsOnTheBytesWithoutAByteOrderMarkAtTheStart)
{
    Chunks chunks{GetParam().chunks};
    InputBuffer buffer(std::ref(chunks));
    EXPECT_EQ(read_all(buffer), GetParam().read);
    EXPECT_FALSE(buffer.failure());
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Input, Input,
    testing::Values(Case{"Plain", {"3 170 30\n", "0\n"}, "3 170 30\n0\n"}, Case{"Empty", {}, ""},
                    Case{"MarkAtTheStart", {"\xEF\xBB\xBF" "3 170 30\n0\n"}, "3 170 30\n0\n"},
                    Case{"MarkSplitOverReads", {"\xEF", "\xBB", "\xBF" "1\n", "0\n"}, "1\n0\n"},
                    Case{"MarkAloneThenTheAnswers", {"\xEF\xBB\xBF", "5\n"}, "5\n"},
                    Case{"MarkAloneThenTheEnd", {"\xEF\xBB\xBF"}, ""},
                    Case{"MarkInTheMiddleIsKept", {"5\n\xEF\xBB\xBF" "6\n"}, "5\n\xEF\xBB\xBF" "6\n"},
                    Case{"SecondMarkIsKept", {"\xEF\xBB\xBF\xEF\xBB\xBF" "6\n"}, "\xEF\xBB\xBF" "6\n"},
                    Case{"StartOfAMarkOnlyIsKept", {"\xEF\xBB", "5\n"}, "\xEF\xBB" "5\n"},
                    Case{"StartOfAMarkThenTheEnd", {"\xEF"}, "\xEF"},
                    Case{"Utf16LittleEndian", {"\xFF\xFE" "1\0 \0" "7\0\n\0"s}, "1 7\n"},
                    Case{"Utf16BigEndian", {"\xFE\xFF" "\0" "1\0 \0" "7\0\n"s}, "1 7\n"},
                    Case{"Utf16SplitInsideAMarkAndAUnit", {"\xFF"s, "\xFE" "1"s, "\0" "2"s, "\0"s}, "12"},
                    Case{"Utf16BeyondAsciiAsUtf8", {"\xFF\xFE" "\xE8\0" "5\0"s}, "\xC3\xA8" "5"},
                    Case{"Utf16BigEndianBeyondAsciiAsUtf8", {"\xFE\xFF" "\x04\x31" "\0" "5"s}, "\xD0\xB1" "5"},
                    Case{"Utf16BigEndianSurrogatePair", {"\xFE\xFF" "\xD8\x3D\xDE\x00" "\0" "5"s},
                         "\xF0\x9F\x98\x80" "5"},
                    Case{"Utf16SurrogatePairSplitOverReads", {"\xFF\xFE" "\x3D\xD8"s, "\x00\xDE" "5\0"s},
                         "\xF0\x9F\x98\x80" "5"},
                    Case{"Utf16HalfAPairAtTheEnd", {"\xFF\xFE" "5\0" "\x3D\xD8"s}, "5\xEF\xBF\xBD"},
                    Case{"Utf16OddByteAtTheEnd", {"\xFF\xFE" "5\0" "6"s}, "5\xEF\xBF\xBD"},
                    Case{"Utf16MarkAfterTheStartIsKept", {"5\n", "\xFF\xFE" "6"}, "5\n\xFF\xFE" "6"},
                    // A lone high half stands for itself alone: the line end after it is kept, and so are the
                    // answers of the next line.
                    Case{"Utf16HighHalfBeforeALineEnd", {"\xFF\xFE" "1\0" "\x3D\xD8" "\n\0" "2\0\n\0"s},
                         "1\xEF\xBF\xBD\n2\n"},
                    Case{"Utf16HighHalfBeforeALetter", {"\xFE\xFF" "\xDB\xFF" "\0A"s}, "\xEF\xBF\xBD" "A"},
                    Case{"Utf16HighHalfBeforeAnotherHighHalf", {"\xFE\xFF" "\xD8\x00\xD8\x00\xDC\x00"s},
                         "\xEF\xBF\xBD\xF0\x90\x80\x80"},
                    Case{"Utf16LowHalfAlone", {"\xFE\xFF" "\xDC\x00" "\0" "5" "\xDF\xFF"s},
                         "\xEF\xBF\xBD" "5\xEF\xBF\xBD"},
                    Case{"Utf16PairAtTheEndOfTheInput", {"\xFE\xFF" "\0" "5" "\xD8\x00\xDC\x00"s},
                         "5\xF0\x90\x80\x80"}),
    [](const auto& test) { return test.param.name; });
// clang-format on

struct CodePoint {
    const char* name;
    std::string utf16_big_endian;
    std::string utf8;
};

class Utf16CodePoint : public testing::TestWithParam<CodePoint> {};

// Each length of UTF-8 at both of its ends, and the code points on either side
// of the surrogate halves.
TEST_P(Utf16CodePoint, IsHandedOnAsItsUtf8)
{
    Chunks chunks{{"\xFE\xFF" + GetParam().utf16_big_endian}};
    InputBuffer buffer(std::ref(chunks));
    EXPECT_EQ(read_all(buffer), GetParam().utf8);
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Input, Utf16CodePoint,
    testing::Values(CodePoint{"U0000", "\0\0"s, "\0"s}, CodePoint{"U007F", "\0\x7F"s, "\x7F"},
                    CodePoint{"U0080", "\0\x80"s, "\xC2\x80"}, CodePoint{"U07FF", "\x07\xFF", "\xDF\xBF"},
                    CodePoint{"U0800", "\x08\0"s, "\xE0\xA0\x80"}, CodePoint{"UD7FF", "\xD7\xFF", "\xED\x9F\xBF"},
                    CodePoint{"UE000", "\xE0\0"s, "\xEE\x80\x80"}, CodePoint{"UFFFD", "\xFF\xFD", "\xEF\xBF\xBD"},
                    CodePoint{"UFFFF", "\xFF\xFF", "\xEF\xBF\xBF"},
                    CodePoint{"U10000", "\xD8\0\xDC\0"s, "\xF0\x90\x80\x80"},
                    CodePoint{"U103FF", "\xD8\0\xDF\xFF"s, "\xF0\x90\x8F\xBF"},
                    CodePoint{"U10FC00", "\xDB\xFF\xDC\0"s, "\xF4\x8F\xB0\x80"},
                    CodePoint{"U10FFFF", "\xDB\xFF\xDF\xFF", "\xF4\x8F\xBF\xBF"},
                    CodePoint{"HighHalfD800", "\xD8\0"s, "\xEF\xBF\xBD"},
                    CodePoint{"HighHalfDBFF", "\xDB\xFF", "\xEF\xBF\xBD"},
                    CodePoint{"LowHalfDC00", "\xDC\0"s, "\xEF\xBF\xBD"},
                    CodePoint{"LowHalfDFFF", "\xDF\xFF", "\xEF\xBF\xBD"}),
    [](const auto& test) { return test.param.name; });
// clang-format on

// At a terminal a read returns one line: a short first line must be handed
// on at once, not held back waiting for more.
TEST(Input, AShortFirstLineIsHandedOnWithoutAnotherRead)
{
    Chunks chunks{{"5\n", "6\n"}};
    InputBuffer buffer(std::ref(chunks));
    std::istream in(&buffer);
    EXPECT_EQ(in.get(), '5');
    EXPECT_EQ(chunks.reads, 1U);
}

// At a terminal a read after the end (Ctrl-D) would wait for yet more.
TEST(Input, NoReadFollowsTheEnd)
{
    Chunks chunks{{"5\n"}};
    InputBuffer buffer(std::ref(chunks));
    std::istream in(&buffer);
    EXPECT_EQ(read_all(buffer), "5\n");
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_EQ(chunks.reads, 2U);
}

// A reader that fills every read it is given, as a file does, until the
// bytes of `file` run out.
InputBuffer::Reader full_reads_of(std::string_view file)
{
    return [left = file](std::span<char> room, std::error_code&) mutable {
        const auto count = std::min(room.size(), left.size());
        left.copy(room.data(), count);
        left.remove_prefix(count);
        return count;
    };
}

// A file is read in reads that fill the buffer. Pairs and single units in
// turn put the end of some full buffer inside a pair, whose first half must
// wait for the next read.
TEST(Input, SurrogatePairsAcrossFullReadsAreDecodedWhole)
{
    const auto face = "\x3D\xD8\x00\xDE"s;
    std::string file = "\xFF\xFE";
    std::string decoded;
    for (int turn = 0; turn < 2'000; ++turn) {
        file += face + "5"s + '\0';
        decoded += "\xF0\x9F\x98\x80"
                   "5";
    }
    InputBuffer buffer(full_reads_of(file));
    EXPECT_EQ(read_all(buffer), decoded);
}

// Full reads of characters that take three bytes of UTF-8 for their two of
// UTF-16 fill the decoded buffer to its largest; the last read ends on an odd
// byte, one more character at the end. Under the sanitizers a buffer too small
// for that is a fault found.
TEST(Input, FullReadsOfThreeByteCharactersAreDecodedWhole)
{
    const auto ka = "\xAB\x30"s; // U+30AB, little-endian
    std::string file = "\xFF\xFE";
    std::string decoded;
    for (int turn = 0; turn < 3'000; ++turn) {
        file += ka;
        decoded += "\xE3\x82\xAB";
    }
    file += '5';
    decoded += "\xEF\xBF\xBD";
    InputBuffer buffer(full_reads_of(file));
    EXPECT_EQ(read_all(buffer), decoded);
}

TEST(Input, AFailureEndsTheInputAndIsKept)
{
    const std::error_code is_a_directory(EISDIR, std::generic_category());
    Chunks chunks{{"1 170"}, is_a_directory};
    InputBuffer buffer(std::ref(chunks));
    EXPECT_EQ(read_all(buffer), "1 170");
    EXPECT_EQ(buffer.failure(), is_a_directory);
}

} // namespace
