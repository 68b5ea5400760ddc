/*
 * Static checks of an e-mail address and of CPF and CNPJ numbers, each returning false for empty
 * text.
 */
#pragma once

#include <QString>

namespace core {

class DocValidator {
public:
    static bool validateEmail(const QString &text);
    static bool validateCpf(const QString &text);
    static bool validateCnpj(const QString &text);
};

} // namespace core
