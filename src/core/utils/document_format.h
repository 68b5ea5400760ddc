#pragma once

#include <QString>

namespace core {

// How CPF and CNPJ numbers are held in memory: the digits of the text, in the
// standard mask when there are exactly as many as the document has, otherwise
// the digits alone.
class DocumentFormat {
public:
    static QString formatCpf(const QString &text);  // 000.000.000-00
    static QString formatCnpj(const QString &text); // 00.000.000/0000-00
};

} // namespace core
