#include "expected_texts.h"
#include "person.h"

#include <gtest/gtest.h>

namespace {

using expected::HIGHEST;
using expected::LOWEST;

struct Values {
    std::int32_t height;
    std::int32_t age;
};

// A value added to the record, for a new question, breaks the build here
// until the tests below set and check it too.
static_assert(sizeof(Values) == sizeof(Person), "every value of the record is one of Values");

void PrintTo(const Values& values, std::ostream* out)
{
    *out << "height " << values.height << ", age " << values.age;
}

class PersonValues : public testing::TestWithParam<Values> {};

// The dialogue only ever duplicates the group's first record; a duplicate of
// a duplicate must carry the values as well.
TEST_P(PersonValues, SurviveADuplicateOfADuplicate)
{
    Person person;
    person.set_age(GetParam().age);
    person.set_height(GetParam().height);
    const auto copy_of_copy = person.duplicate()->duplicate();
    EXPECT_EQ(copy_of_copy->get_height(), GetParam().height);
    EXPECT_EQ(copy_of_copy->get_age(), GetParam().age);
}

INSTANTIATE_TEST_SUITE_P(Person, PersonValues,
                         testing::Values(Values{170, 30}, Values{0, -3}, Values{-5, 0}, Values{HIGHEST, LOWEST},
                                         Values{LOWEST, HIGHEST}));

TEST(Person, DuplicateIsAnIndependentRecord)
{
    Person original;
    original.set_age(40);
    original.set_height(175);
    const auto copy = original.duplicate();
    ASSERT_NE(copy.get(), &original);

    copy->set_age(41);
    copy->set_height(176);
    EXPECT_EQ(original.get_age(), 40);
    EXPECT_EQ(original.get_height(), 175);
}

} // namespace
