// Taking a CT-e and an MDF-e number against the in-process sandbox, with the
// platform's shared history small (100 numbers) and large (3 000, and the
// 20 000 of a platform some years old): the median time of a number taken,
// which should not grow with the history.
// Run: build/bench/fiscal_numbering_bench [--takes N]

#include "core/cte/document_numbering.h"
#include "core/database/references.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using testing_support::runTask;

namespace {

// Drives the sandbox fixture by hand instead of through a test runner: measure calls start, seeds,
// takes numbers, then calls finish, once for each history size.
class NumberingBench : public testing_support::SandboxFixture {
public:
    // Left empty because nothing is run as a test; the body only has to exist so the fixture can
    // be built directly.
    void TestBody() override {}
    void start() {
        // SetUp runs first, since the sign-up and the database client below both use the fixture's
        // apiKey and projectId.
        SetUp();
        auth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
        db = std::make_unique<platform::firestore::Firestore>(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
        refs = std::make_unique<FiredartRefs>(*db);
    }
    // Released in the reverse order of start: refs was built on db, and db takes its tokens from
    // auth, so all three go before TearDown.
    void finish() {
        refs.reset();
        db.reset();
        auth.reset();
        TearDown();
    }

    // count earlier numbers of each kind, with their markers, as issuers left them.
    void seedHistory(int count) {
        using platform::firestore::Write;
        QList<Write> writes;
        // Commits the pending batch with a 120 s timeout; the empty check keeps the final call
        // from committing nothing when count is a multiple of 100.
        const auto flush = [&] {
            if (!writes.isEmpty()) runTask(db->commit(writes), std::chrono::seconds(120));
            writes.clear();
        };
        for (int n = 1; n <= count; ++n) {
            // The suffix is n padded to six digits, e.g. n = 42 gives ".000042", so the ids sort
            // in the same order as the numbers for any history up to 999 999.
            const QString id = QStringLiteral("2024-01-01 00:00:00.%1").arg(n, 6, 10, QLatin1Char('0'));
            writes.append(Write::set(db->document("cte/" + id), {{"nCT", n}, {"chave CTE", "Chave CTE"}}));
            writes.append(Write::set(db->document("numeracao_cte/" + QString::number(n)), {{"numero", n}}));
            writes.append(Write::set(db->document("mdfe/" + id),
                                     {{"cMDFe", 10000000 + n}, {"nMDFe", n}, {"chave MDFe", "Chave MDFe"}}));
            writes.append(Write::set(db->document("numeracao_mdfe/" + QString::number(n)),
                                     {{"numero", n}, {"codigo", 10000000 + n}}));
            // Each number adds four writes, so a batch holds 100 numbers; a history of 20 000
            // takes 200 commits.
            if (writes.size() >= 400) flush();
        }
        flush();
    }

    std::unique_ptr<platform::auth::FirebaseAuth> auth;
    std::unique_ptr<platform::firestore::Firestore> db;
    std::unique_ptr<FiredartRefs> refs;
};

// Takes the vector by value so sorting leaves the caller's samples alone; with an even count it
// picks the upper middle, e.g. 4 samples give v[2], and no samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    double cteMs = 0, mdfeMs = 0;
};

// Each history size gets its own sandbox, so the numbers taken in one measure never show up in the
// next.
Figures measure(int history, int takes) {
    NumberingBench b;
    b.start();
    b.seedHistory(history);
    std::vector<double> cte, mdfe;
    for (int i = 0; i < takes; ++i) {
        QElapsedTimer t;
        t.start();
        const int n = runTask(core::fiscal::takeNextCteNumber(*b.refs)).number;
        cte.push_back(t.nsecsElapsed() / 1e6);
        // Numbers carry on from the seeded history, e.g. a history of 100 and i = 0 expect 101; a
        // mismatch is only printed, and its time still counts.
        if (n != history + 1 + i) std::fprintf(stderr, "unexpected CT-e number %d\n", n);
        t.restart();
        runTask(core::fiscal::takeNextMdfeNumber(*b.refs));
        mdfe.push_back(t.nsecsElapsed() / 1e6);
    }
    b.finish();
    return {median(cte), median(mdfe)};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int takes = 15;
    // Without a value after --takes the count stays 15; a value that does not parse gives 0 takes,
    // and every median is then 0.
    if (const int i = args.indexOf(QStringLiteral("--takes")); i >= 0 && i + 1 < args.size()) takes = args.at(i + 1).toInt();
    const Figures small = measure(100, takes);
    std::printf("numbers taken, median of %d (ms)   CT-e     MDF-e\n", takes);
    std::printf("  history of    100 numbers       %7.2f  %7.2f\n", small.cteMs, small.mdfeMs);
    for (const int history : {3000, 20000}) {
        const Figures large = measure(history, takes);
        std::printf("  history of %6d numbers       %7.2f  %7.2f   (%.2fx, %.2fx the small one)\n", history, large.cteMs,
                    large.mdfeMs, large.cteMs / small.cteMs, large.mdfeMs / small.mdfeMs);
    }
    return 0;
}
