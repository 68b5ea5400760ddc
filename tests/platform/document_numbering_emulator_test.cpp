// CT-e and MDF-e numbers taken by issuers at the same time on the platform's
// own Firestore emulator: the conflict that keeps them unique must come from
// the server, not from how our sandbox happens to behave. Skipped where the
// emulator is not installed.

#include "core/cte/document_numbering.h"
#include "core/database/references.h"
#include "firestore_backend.h"
#include "support/numbering_race.h"
#include "support/task_runner.h"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

using namespace core::fiscal;
using platform::firestore::Document;
using testing_support::runTask;

namespace {

TEST(DocumentNumberingEmulatorTest, IssuersAtTheSameTimeNeverShareANumber) {
    const struct {
        const char *collection, *key;
        bool mdfe;
        int stored; // 0: empty collection
    } cases[] = {{"cte", "nCT", false, 0}, {"cte", "nCT", false, 40}, {"mdfe", "nMDFe", true, 0}, {"mdfe", "nMDFe", true, 40}};
    QString why;
    auto db = testing_support::emulatorClient(&why); // a clean database
    if (!db) GTEST_SKIP() << "Firestore emulator unavailable: " << why.toStdString();
    const FiredartRefs refs(*db);
    // The emulator is a Java program sharing the machine with other tests: room for it to be slow.
    const auto slow = std::chrono::seconds(90);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.collection) + (c.stored ? " with 40" : " empty"));
        for (const char *path : {"cte", "mdfe", "numeracao_cte", "numeracao_mdfe"})
            for (const Document &d : runTask(db->collection(path).query().get(), slow))
                runTask(db->document(d.path).remove(), slow);
        if (c.stored)
            runTask(db->document(QStringLiteral("%1/a").arg(c.collection)).set({{c.key, c.stored}, {"cMDFe", 7}}), slow);
        const QList<int> numbers = runTask(testing_support::takeNumbersAtOnce(refs, c.mdfe, 4), slow);
        const int first = c.stored + 1;
        EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()), (QSet<int>{first, first + 1, first + 2, first + 3}));
        QSet<qint64> stored;
        for (const Document &d : runTask(db->collection(c.collection).query().get(), slow)) stored.insert(d[c.key].toInteger());
        EXPECT_EQ(stored.size(), c.stored ? 5 : 4);
    }
}

} // namespace
