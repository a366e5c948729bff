/*
 * Copies a record whole through the class's implicit copy constructor.
 */
#include "person.h"

std::unique_ptr<Person> Person::duplicate() const
{
    return std::make_unique<Person>(*this);
}
