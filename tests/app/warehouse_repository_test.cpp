// Warehouse data access through its controller, against the sandbox over real HTTP.

#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "home_sandbox_fixture.h"

#include "sandbox/server/faults.h"

using namespace home_testing;

namespace {

// Tests the warehouse controller and its repository end to end against the sandbox over HTTP. Each
// test signs in, builds a WarehouseController over a WarehouseRepository on the fixture's
// references, and drives it through runTask. It then checks the stored documents with the
// fixture's list, read, exists, seedDocument and request counters. Warehouses live in the
// company's galpoes subcollection. kFormattedCnpj is the punctuated CNPJ that the tests pass in
// place of kCompanyId, and they expect it to reach the same collection.
const QString kFormattedCnpj = QStringLiteral("11.222.333/0001-81");

// Builds a blank warehouse with the given nickname and a sample address. The defaults give every
// call the same postal code, city and coordinates, so the creation test can compare a stored
// address against warehouseNamed("x").
WarehouseModel warehouseNamed(const QString &name, const char *cep = "80010-000", const char *city = "Curitiba") {
    WarehouseModel w = WarehouseModel::newInstance();
    w.nome = name;
    w.endereco = models_fixtures::sampleAddress(cep, city, -25.43, -49.27);
    return w;
}

// Keeps the list's order, so comparing its result also checks the order the database returned.
QStringList namesOf(const QList<WarehouseModel> &list) {
    QStringList names;
    for (const auto &w : list) names.append(w.nome);
    return names;
}

class WarehouseRepositoryTest : public HomeSandboxTest {
protected:
    // The base setup runs first because signInAs and refs come from it; the repository is handed
    // to the controller as a shared pointer.
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        controller = std::make_unique<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
    }
    void TearDown() override {
        // The controller is dropped before the base teardown, so it goes before the fixture state
        // it was built on.
        controller.reset();
        HomeSandboxTest::TearDown();
    }
    // Raw collection path under the given company id; tests read this path even when the
    // controller was called with kFormattedCnpj.
    QString warehousesPath(const QString &companyId = kCompanyId) { return "empresas/" + companyId + "/galpoes"; }

    std::unique_ptr<WarehouseController> controller;
};

} // namespace

// The first create goes into an empty collection, so exactly one document is expected.
TEST_F(WarehouseRepositoryTest, CreatingStoresTheTwoKeysUnderANewIdAndRefusesATakenNickname) {
    EXPECT_TRUE(runTask(controller->createWarehouse(kCompanyId, warehouseNamed("Galpão Central"))));
    const QList<Document> stored = list(warehousesPath());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id.size(), 20) << "the database assigns the id";
    EXPECT_EQ(stored.first().fields.keys(), (QStringList{"endereco", "nome"})) << "the id is not a stored key";
    EXPECT_EQ(WarehouseModel::fromDocument(stored.first()).endereco, warehouseNamed("x").endereco);

    // Exact comparison: case and blanks make another nickname.
    const struct {
        const char *name;
        bool added;
    } cases[] = {{"Galpão Central", false}, {"galpão central", true}, {"Galpão Central ", true}};
    for (const auto &c : cases) {
        // Cleared for each case so the request count below covers only this create.
        sandbox().clearRecordedRequests();
        EXPECT_EQ(runTask(controller->createWarehouse(kFormattedCnpj, warehouseNamed(c.name))), c.added) << c.name;
        // A refused nickname is rejected before any write: neither the create route nor the commit
        // route is hit.
        if (!c.added) { EXPECT_EQ(requestsTo("firestore.create") + requestsTo("firestore.commit"), 0) << "nothing written"; }
    }
    EXPECT_EQ(list(warehousesPath()).size(), 3) << "a formatted CNPJ reaches the same collection";

    // Another company's nickname does not count.
    EXPECT_TRUE(runTask(controller->createWarehouse(kOtherCompanyId, warehouseNamed("Galpão Central"))));
}

TEST_F(WarehouseRepositoryTest, ListsAndReadsWarehousesAndAnUnknownOneIsTheBlankWarehouse) {
    EXPECT_TRUE(runTask(controller->getWarehouseList(kCompanyId)).isEmpty());

    // Seeded with g-b before g-a, so the listing order shows it follows ids, not insertion.
    seedDocument(warehousesPath() + "/g-b", warehouseNamed("Norte", "01001-000", "São Paulo").toMap());
    seedDocument(warehousesPath() + "/g-a", warehouseNamed("Sul").toMap());
    // A warehouse in another company's collection, which must not show up in the listing.
    seedDocument(warehousesPath(kOtherCompanyId) + "/g-c", warehouseNamed("Alheio").toMap());

    const QList<WarehouseModel> listed = runTask(controller->getWarehouseList(kFormattedCnpj));
    EXPECT_EQ(namesOf(listed), (QStringList{"Sul", "Norte"})) << "in the database's order (by id)";
    EXPECT_EQ(listed.first().id, "g-a");

    const WarehouseModel read = runTask(controller->getWarehouse(kCompanyId, "g-b"));
    EXPECT_EQ(read.id, "g-b");
    EXPECT_EQ(read.nome, "Norte");
    EXPECT_EQ(read.endereco.cidade, "São Paulo");

    // An unknown id does not throw: the controller returns a value equal to newInstance, with an
    // empty id.
    const WarehouseModel missing = runTask(controller->getWarehouse(kCompanyId, "nao-existe"));
    EXPECT_EQ(missing, WarehouseModel::newInstance());
    EXPECT_TRUE(missing.id.isEmpty());
}

TEST_F(WarehouseRepositoryTest, TheStreamStartsEmptyFollowsTheCollectionAndReportsABrokenDocument) {
    QList<QList<WarehouseModel>> events;
    QStringList errors;
    // The stream is opened with the formatted CNPJ while the writes below use kCompanyId, which
    // also checks that both reach the same collection.
    auto subscription = controller->streamWarehouseList(kFormattedCnpj)
                            .listen([&](const QList<WarehouseModel> &l) { events.append(l); },
                                    [&](const platform::PlatformError &e) { errors.append(e.message()); });
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_TRUE(events.first().isEmpty()) << "a company without warehouses: a first, empty list";

    // A create through the controller must yield exactly a second event, holding the new
    // warehouse.
    runTask(controller->createWarehouse(kCompanyId, warehouseNamed("Central")));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(namesOf(events.last()), QStringList{"Central"});

    // A nome that is a number instead of text makes the document unreadable; the stream reports it
    // through the error callback with a message naming the field.
    ValueMap broken = warehouseNamed("Quebrado").toMap();
    broken.insert("nome", 42);
    seedDocument(warehousesPath() + "/zz", broken);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.first().contains("nome")) << errors.first().toStdString();
    EXPECT_THROW(runTask(controller->getWarehouseList(kCompanyId)), platform::PlatformError)
        << "the list read fails as a whole";

    // The same id zz is seeded again, now with a text address in place of a map, to show that a
    // malformed endereco also fails the whole list.
    ValueMap badAddress = warehouseNamed("Sem endereço").toMap();
    badAddress.insert("endereco", "Rua A");
    seedDocument(warehousesPath() + "/zz", badAddress);
    EXPECT_THROW(runTask(controller->getWarehouseList(kCompanyId)), platform::PlatformError);
}

TEST_F(WarehouseRepositoryTest, UpdatingReplacesNicknameAndAddressOfThatDocumentOnly) {
    seedDocument(warehousesPath() + "/g-1", warehouseNamed("Central").toMap());
    seedDocument(warehousesPath() + "/g-2", warehouseNamed("Outro").toMap());

    // The edit keeps the nickname and changes the address, including uf and numero.
    WarehouseModel edited = warehouseNamed("Central", "01310-100", "São Paulo");
    edited.id = "g-1";
    edited.endereco.uf = "SP";
    edited.endereco.numero = 1578;
    runTask(controller->updateWarehouse(kFormattedCnpj, edited));

    // The whole model read back equals the edited one, so every address field was written.
    EXPECT_EQ(runTask(controller->getWarehouse(kCompanyId, "g-1")), edited);
    EXPECT_EQ(runTask(controller->getWarehouse(kCompanyId, "g-2")).endereco.cidade, "Curitiba");
    // Still only the two keys after an update: the id is not written into the document.
    EXPECT_EQ(read(warehousesPath() + "/g-1").fields.keys(), (QStringList{"endereco", "nome"}));

    // A warehouse deleted meanwhile is not brought back by an edit.
    edited.id = "g-apagado";
    // Updating an id with no document throws NotFoundError instead of creating it, as the exists
    // check confirms.
    EXPECT_THROW(runTask(controller->updateWarehouse(kCompanyId, edited)), platform::NotFoundError);
    EXPECT_FALSE(exists(warehousesPath() + "/g-apagado"));
}

TEST_F(WarehouseRepositoryTest, DatabaseFailuresReachTheCaller) {
    // The nickname check goes through the query route; a 503 there must surface from
    // createWarehouse as a PlatformError.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.runQuery", .status = 503});
    EXPECT_THROW(runTask(controller->createWarehouse(kCompanyId, warehouseNamed("Central"))), platform::PlatformError);
    sandbox().clearFaults();
    EXPECT_TRUE(list(warehousesPath()).isEmpty()) << "a failed check adds nothing";

    sandbox().injectFault(sandbox::Fault{.route = "firestore.list", .status = 503});
    EXPECT_THROW(runTask(controller->getWarehouseList(kCompanyId)), platform::PlatformError);
    // The list fault is not cleared first, so the get runs with both faults set; a 503 on get must
    // throw, unlike a missing document.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.get", .status = 503});
    EXPECT_THROW(runTask(controller->getWarehouse(kCompanyId, "g-1")), platform::PlatformError)
        << "only a missing document is the blank warehouse";
}
