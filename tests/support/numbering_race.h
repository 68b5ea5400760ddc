#pragma once

// Several issuers taking a CT-e or MDF-e number at the same moment.

#include "core/cte/document_numbering.h"
#include "core/database/references.h"

#include <QCoroTask>
#include <QList>
#include <vector>

namespace testing_support {

// Starts count takings at once (tasks run until their first wait) and gives
// the numbers they got.
inline QCoro::Task<QList<int>> takeNumbersAtOnce(const FiredartRefs &refs, bool mdfe, int count) {
    std::vector<QCoro::Task<int>> running;
    for (int i = 0; i < count; ++i)
        running.push_back([](const FiredartRefs &r, bool m) -> QCoro::Task<int> {
            if (m) co_return (co_await core::fiscal::takeNextMdfeNumber(r)).number;
            co_return (co_await core::fiscal::takeNextCteNumber(r)).number;
        }(refs, mdfe));
    QList<int> numbers;
    for (auto &task : running) numbers.append(co_await task);
    co_return numbers;
}

} // namespace testing_support
