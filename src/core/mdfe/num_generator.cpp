/*
 * Makes the random number from a shuffled permutation of the ten digits. The overload without
 * arguments shuffles with std::shuffle over Qt's global generator.
 */
#include "core/mdfe/num_generator.h"

#include <QRandomGenerator>
#include <algorithm>
#include <numeric>

namespace core {

int generateNumber(const std::function<void(int *digits, int count)> &shuffle) {
    int digits[10];
    std::iota(digits, digits + 10, 0);
    shuffle(digits, 10);
    if (digits[0] == 0) shuffle(digits, 10);
    int number = 0;
    // Only the first eight digits are read. For example, 3,1,4,0,5,9,2,6,8,7 gives 31405926, and
    // the result is at most 98765432, which fits in an int.
    for (int i = 0; i < 8; ++i) number = number * 10 + digits[i];
    return number;
}

int generateNumber() {
    return generateNumber([](int *digits, int count) { std::shuffle(digits, digits + count, *QRandomGenerator::global()); });
}

} // namespace core
