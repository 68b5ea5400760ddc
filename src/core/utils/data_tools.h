#pragma once

#include <QString>

namespace core {

class DataTools {
public:
    // Keeps only the ASCII digits 0-9; digits of other scripts are dropped,
    // since documents and keys built from the result must be plain ASCII.
    static QString getOnlyNumbers(const QString &text);
};

} // namespace core
