#pragma once

// A signed-in company with its linked driver in the sandbox, the freight
// state over an in-memory key-value store, and the freight-details dialog
// opened over the test window.

#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "messages_dialog_fixture.h"
#include "platform/desktop/key_value_store.h"

#include <stdexcept>

namespace home_testing {

class FreightDetailsTest : public WorkspaceDialogsTest {
protected:
    void SetUp() override {
        WorkspaceDialogsTest::SetUp();
        // Nothing may reach the user's real settings.
        previousStore = platform::desktop::KeyValueStore::currentShared();
        store = std::make_shared<platform::desktop::MemoryKeyValueStore>();
        platform::desktop::KeyValueStore::setCurrent(store);
        seedWorkspace();
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs), store);
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        workspace = workspaceOf({controller, freights, warehouses});
        controller->setRebuildDelayMs(5);
    }
    void TearDown() override {
        host = nullptr;
        window.reset();
        workspace = {};
        freights.reset();
        warehouses.reset();
        platform::desktop::KeyValueStore::setCurrent(previousStore);
        WorkspaceDialogsTest::TearDown();
    }

    // A freight of the company linked to the driver, as stored.
    static core::FreightModel linkedFreight(const QString &id = QStringLiteral("frete-1")) {
        core::FreightModel f = models_fixtures::sampleFreight();
        f.id = id;
        f.idEmpresa = kCompanyId;
        f.idMotoristaResponsavel = kDriverId;
        f.statusFrete = core::FreightStatusModel::create();
        f.statusFrete.publicado = {true, models_fixtures::at(2024, 5, 30, 9), ""};
        f.statusFrete.vinculado = {true, models_fixtures::at(2024, 5, 30, 10), ""};
        f.pagamento = core::OrderModel::create();
        f.fotoCanhoto.clear();
        f.logoEmpresa.clear();
        return f;
    }
    core::FreightModel seedFreight(core::FreightModel f) {
        seedDocument(QStringLiteral("fretes/") + f.id, f.toMap());
        return f;
    }

    // A freight of each kind the freight dialogs open on: linked to the driver
    // and offered to them (both stored), and the linked one awaiting its Pix.
    struct DialogFreights {
        core::FreightModel linked, offered, paying;
    };
    DialogFreights seedDialogFreights() {
        DialogFreights d;
        d.linked = seedFreight(linkedFreight());
        d.offered = linkedFreight(QStringLiteral("frete-2"));
        d.offered.idMotoristaResponsavel.clear();
        d.offered.motoristasInteressados = {kDriverId};
        seedFreight(d.offered);
        d.paying = d.linked;
        d.paying.pagamento.closed = true;
        d.paying.pagamento.lastTransaction.qrCode = QStringLiteral("00020126580014br.gov.bcb.pix0136abc");
        d.paying.pagamento.lastTransaction.status = QStringLiteral("waiting_payment");
        d.paying.pagamento.lastTransaction.expiresAt = models_fixtures::at(2024, 6, 2, 14, 7);
        return d;
    }
    // The fiscal dialogs number through the fixture's own client.
    fiscal_dialogs::Dependencies fiscalDependencies() const {
        const FiredartRefs copy = *refs;
        return {controller, freights, [copy] { return copy; }};
    }

    FreightDetailsDialog *openDialog(const core::FreightModel &f) {
        handle = FreightDetailsDialog::open(window.get(), f, workspace);
        auto *dialog = qobject_cast<FreightDetailsDialog *>(handle.content());
        // Callers go on to the dialog's cards: without them the test ends here, failed.
        if (!dialog) throw std::runtime_error("the freight details dialog did not open");
        if (!waitUntil([&] { return !dialog->showsStatusSpinner(); }))
            throw std::runtime_error("the freight details' status never loaded");
        return dialog;
    }
    // Waits for the card's title.
    void waitForTitle(FreightDetailsDialog *d, StatusType type, const QString &title) {
        ASSERT_TRUE(waitUntil([&] { return d->card(type) && d->card(type)->titleText() == title; }))
            << "no card titled " << title.toStdString() << " (card: "
            << (d->card(type) ? d->card(type)->titleText().toStdString() : std::string("none")) << ")";
    }
    core::FreightModel stored(const QString &id = QStringLiteral("frete-1")) {
        return core::FreightModel::fromDocument(read(QStringLiteral("fretes/") + id));
    }

    std::shared_ptr<platform::desktop::KeyValueStore> previousStore;
    std::shared_ptr<platform::desktop::MemoryKeyValueStore> store;
    std::shared_ptr<FreightController> freights;
    std::shared_ptr<WarehouseController> warehouses;
    Workspace workspace;
    design::LayerHandle handle;
};

} // namespace home_testing
