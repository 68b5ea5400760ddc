#pragma once

#include <functional>

namespace core {

// A whole number of eight distinct decimal digits drawn at random. A leading
// 0 gets one more shuffle; a second leading 0 stays (a seven-digit number).
int generateNumber();
// The same with a given shuffle, for tests: shuffle(digits) reorders the ten digits.
int generateNumber(const std::function<void(int *digits, int count)> &shuffle);

} // namespace core
