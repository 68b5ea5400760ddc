#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace sandbox::tx2 {

// A TX2 text as the fiscal service reads it: "formato=tx2" first, then
// "name_N=value" lines and INCLUIR<block>/SALVAR<block> pairs (any case).
struct Parsed {
    QHash<QString, QString> fields; // first value of each "name_N"
    QStringList problems;          // empty when the structure holds
};

Parsed parse(const QString &text);

// The 44-digit access key: cUF, AAMM, CNPJ, model, series, number, tpEmis,
// code, and the modulo-11 check digit. Empty when a part is not numeric.
QString accessKey(const QString &cUF, const QString &dhEmi, const QString &cnpj, const QString &model,
                  const QString &series, const QString &number, const QString &tpEmis, const QString &code);
int checkDigit(const QString &first43);
// 44 digits whose last one is the check digit of the other 43.
bool isAccessKey(const QString &key);

} // namespace sandbox::tx2
