#pragma once

#include <QString>

namespace core {

class DataGenerator {
public:
    // A new 10-digit freight protocol. Each digit is drawn from 0 to 8, so a
    // protocol never holds a 9; it is not unique by construction.
    static QString protocolGenerator();
};

} // namespace core
