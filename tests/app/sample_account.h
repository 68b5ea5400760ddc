#pragma once

// The sample company's account, the same in every test of the workspace.

#include <QString>

namespace sample_account {

inline const QString kEmail = QStringLiteral("ana@araucaria.com.br");
inline const QString kPassword = QStringLiteral("senha-forte-1");
inline const QString kUid = QStringLiteral("uid-ana");
inline const QString kCompanyId = QStringLiteral("11222333000181");

// A company that signs up in the test.
inline const QString kNewEmail = QStringLiteral("contato@transportes.com.br");
inline const QString kNewPassword = QStringLiteral("senha-nova-123");

} // namespace sample_account
