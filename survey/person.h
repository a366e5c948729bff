#pragma once

#include <cstdint>
#include <memory>

// The record of one surveyed person. A group of identical persons is kept as
// that many separate records, so every record counts once in the statistics.
class Person {
public:
    void set_age(std::int32_t new_age) { age = new_age; }
    void set_height(std::int32_t new_height) { height = new_height; }
    [[nodiscard]] std::int32_t get_height() const { return height; }
    [[nodiscard]] std::int32_t get_age() const { return age; }

    // A new, independent record with the same height and age; the caller owns it.
    [[nodiscard]] std::unique_ptr<Person> duplicate() const;

private:
    std::int32_t height = 0;
    std::int32_t age = 0;
};
