/*
 * Test base for the sandbox's peer actions. SetUp seeds the demo world into a fresh sandbox, so
 * each test starts from its fixed stages and ids. act runs a peer action in process and returns
 * its JSON answer, and refusal turns a thrown PeerError into its HTTP status. read and readAll
 * convert stored documents into the Document shape that the core models' fromDocument readers
 * take. The company helpers write the company's own steps straight into the store, and
 * sendPixOrder builds an order and sends it through the program's payment client.
 */
#pragma once

// The peers' tests: an in-process sandbox with the demo world, peer actions
// run in-process or over HTTP, and what they wrote read back as the
// program's client would see it.

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/user_model.h"
#include "core/services/pagar_me_api.h"
#include "platform/firestore/document.h"
#include "platform/firestore/value.h"
#include "sandbox/demo/demo_world.h"
#include "sandbox/firestore/document_store.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace peers_tests {

using Json = nlohmann::ordered_json;
using platform::firestore::Document;
namespace wire = sandbox::peers::wire;

// world is filled in SetUp, so the helpers that use it (freightAt, sendPixOrder by id, the tests'
// company and user ids) are only meaningful after SetUp has run.
class PeersTest : public testing_support::SandboxFixture {
public:
    void SetUp() override {
        SandboxFixture::SetUp();
        // Seeding runs again for each test on top of the base fixture's sandbox, so writes made by
        // one test are never seen by another.
        world = sandbox::demo::seedDemoWorld(services());
    }

    sandbox::Services &services() { return sandbox().services(); }

    Json act(const char *action, const Json &args) {
        // A refused action surfaces as a thrown sandbox::peers::PeerError, so a refusal in act
        // fails the test unless refusal catches it.
        return sandbox::peers::runPeerAction(services(), QString::fromLatin1(action), args);
    }
    // The HTTP status of a refused action (0 when it was not refused).
    int refusal(const char *action, const Json &args) {
        // Only PeerError is caught; any other exception still propagates and fails the test rather
        // than being reported as a status.
        try {
            act(action, args);
        } catch (const sandbox::peers::PeerError &e) {
            return e.status;
        }
        return 0;
    }

    // The stored document as the Firestore client hands it to the readers.
    Document read(const QString &path) {
        const auto stored = sandbox::firestore::getDocument(services(), path);
        // A missing document throws instead of returning an empty Document, so the model readers
        // are never handed nothing.
        if (!stored) throw std::runtime_error("no document at " + path.toStdString());
        return toDocument(*stored);
    }
    static Document toDocument(const sandbox::firestore::StoredDocument &stored) {
        Document d;
        d.path = stored.path;
        // The id is the last path segment: for "fretes/abc" section('/', -1) gives "abc".
        d.id = stored.path.section(QLatin1Char('/'), -1);
        // Wire-format fields become Value maps, the same form the readers get from the client.
        d.fields = platform::firestore::Value::mapFromWire(stored.fields);
        d.createTimeMicros = stored.createMicros;
        d.updateTimeMicros = stored.updateMicros;
        return d;
    }
    QList<Document> readAll(const QString &parent, const QString &collection) {
        QList<Document> out;
        // listCollection is queried under parent, so readAll("empresas/X", "notificacoes") yields
        // that company's notifications.
        for (const auto &d : sandbox::firestore::listCollection(services(), parent, collection)) out.append(toDocument(d));
        return out;
    }
    // The update time in microseconds serves as a write detector: if a refused step leaves it
    // unchanged, nothing was written.
    qint64 updateTime(const QString &path) { return sandbox::firestore::getDocument(services(), path)->updateMicros; }

    // The company's own writes, as plain documents.
    void companyStep(const QString &freightId, const char *step, bool done = true, const QString &remark = {},
                     QList<std::pair<QString, Json>> more = {}) {
        // The step goes first in the list, then any extra field paths follow, and all of them are
        // applied to the freight in one updatePaths call.
        more.prepend({QStringLiteral("status_frete.") + QLatin1String(step),
                      sandbox::peers::freightStep(done, services().nowMicros(), remark)});
        sandbox::peers::updatePaths(services(), QStringLiteral("fretes/") + freightId, more);
    }
    void companyLinks(const QString &freightId, const QString &driverId, const QString &driverName) {
        // Linking sets status_frete.vinculado and records the responsible driver's id and name in
        // the same write.
        companyStep(freightId, "vinculado", true, {},
                    {{QStringLiteral("id_motorista_responsavel"), wire::text(driverId)},
                     {QStringLiteral("nome_motorista_responsavel"), wire::text(driverName)}});
    }
    void companyConfirmsDelivery(const QString &freightId) {
        // The company sets entrega_realizada and leaves finalizado false with the remark
        // aguardando_repasse, the state from which the back end can pay out.
        companyStep(freightId, "entrega_realizada", true, {},
                    {{QStringLiteral("status_frete.finalizado"),
                      sandbox::peers::freightStep(false, services().nowMicros(), QStringLiteral("aguardando_repasse"))}});
    }

    // The Pix order the program assembles for a freight, sent with its own client.
    core::OrderModel sendPixOrder(const core::FreightModel &freight, const core::DriverModel &driver,
                                  const core::CompanyModel &company, const core::UserModel &user) {
        // Filled field by field from the freight, driver, company and user documents, with the
        // driver's recipient id and the freight id attached.
        core::OrderModel o = core::OrderModel::create();
        o.closed = true;
        o.customer.name = user.nome;
        o.customer.email = user.email;
        o.customer.code = company.id;
        o.customer.document = user.cpf;
        o.customer.type = "individual";
        o.customer.documentType = "CPF";
        o.customer.address = company.endereco;
        o.customer.homePhone = {"55", company.telefoneEmpresa, "00"};
        o.customer.mobilePhone = o.customer.homePhone;
        o.item = {freight.id, "Pagamento integral do frete " + freight.protocolo + ". Empresa: " + company.cnpj + ".",
                  qint64(std::llround(freight.precoFrete * 100)), 1};
        o.recipientId = driver.dadosRecebedor.id;
        o.freightId = freight.id;
        const core::PagarMeOrderResult r = testing_support::runTask(core::PagarMeApi::instance().createOrder(o));
        // EXPECT rather than ASSERT: a refused order is reported, but r.order is still returned to
        // the caller.
        EXPECT_TRUE(r.accepted()) << r.message.toStdString();
        return r.order;
    }
    core::OrderModel sendPixOrder(const QString &freightId) {
        const auto f = core::FreightModel::fromDocument(read("fretes/" + freightId));
        // Looks up the responsible driver from the freight and uses the demo world's company and
        // user, so the freight must already have a linked driver.
        return sendPixOrder(f, core::DriverModel::fromDocument(read("motoristas/" + f.idMotoristaResponsavel)),
                            core::CompanyModel::fromDocument(read("empresas/" + world.companyId)),
                            core::UserModel::fromDocument(read("usuarios/" + world.userId)));
    }

    QString freightAt(const char *stage) const { return world.freightAt.value(QString::fromLatin1(stage)); }
    // Converts to the std::string form that the Json argument maps take.
    static std::string s(const QString &t) { return t.toStdString(); }

    sandbox::demo::DemoWorld world;
};

} // namespace peers_tests
