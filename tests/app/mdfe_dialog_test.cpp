// The MDF-e issuing dialog against the sandbox's fiscal-document stand-in:
// the insurer's data, the numbering, the service's replies and the printable
// MDF-e through the browser double.

#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "app/modules/home/submodules/freight/pages/new_freight_form.h"
#include "core/cte/certificate_manager.h"
#include "sandbox/peers/peer_records.h"
#include "fiscal_dialog_fixture.h"
#include "support/widget_snapshot.h"

#include <QLineEdit>
#include <QSet>

using namespace fiscal_testing;

namespace {


using MdfeDialogTest = FiscalDialogTest;

// Insurer name, CNPJ, policy number and endorsement, in the order fillInsurer types them. The name
// is longer than a display field usually holds.
const QStringList kInsurance = {"Seguradora Exemplo S.A. com nome longo demais", "12.345.678/0001-95", "AP-0001",
                                "00.11.22"};

TEST_F(MdfeDialogTest, StepsInsurerFieldsAndTheirValuesAcrossReopening) {
    MdfeStepper *dialog = openMdfe(kCteKey, freight());
    testing_support::saveSnapshot(window.get(), "mdfe_dialog_first_step");
    // Back at step 0 stays at 0, and Next on the last step stays at 1, where the download button
    // is. Clicking header 0 jumps straight back to the first step.
    click(dialog, "stepBack");
    EXPECT_EQ(dialog->currentStep(), 0);
    click(dialog, "stepNext");
    EXPECT_EQ(dialog->currentStep(), 1);
    click(dialog, "stepNext");
    EXPECT_EQ(dialog->currentStep(), 1);
    EXPECT_NE(dialog->findChild<QWidget *>("downloadMdfeButton"), nullptr);
    click(dialog, "stepHeader0");
    EXPECT_EQ(dialog->currentStep(), 0);

    fillInsurer(dialog, kInsurance);
    testing_support::saveSnapshot(window.get(), "mdfe_dialog_insurer");
    // closeTop closes the insurer form; the values stay in the dialog's insurance data.
    closeTop();
    // Typed values are kept exactly, nothing removed or checked.
    EXPECT_EQ(dialog->insurance().insurerName, kInsurance[0]);
    EXPECT_EQ(dialog->insurance().insurerCnpj, kInsurance[1]);
    EXPECT_EQ(dialog->insurance().policyNumber, kInsurance[2]);
    EXPECT_EQ(dialog->insurance().endorsement, kInsurance[3]);
    // Reopening the insurer form shows the values it stored earlier.
    click(dialog, "fillInsurerButton");
    EXPECT_EQ(topLayer("insurerDialog")->findChild<QLineEdit *>("insurerCnpjField")->text(), kInsurance[1]);
}

TEST_F(MdfeDialogTest, AnAuthorisedMdfeIsKeptWithItsFreightAndOpensItsPrintableCopy) {
    registerDriver();
    MdfeStepper *dialog = openMdfe(kCteKey, freight());
    QWidget *form = fillInsurer(dialog, kInsurance);
    click(form, "sendMdfeButton");
    // The test waits for the message and then for the freight controller to stop loading, so that
    // every write is done before the checks.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    // The first manifest issued in the sandbox takes number 1 and receives a code.
    EXPECT_EQ(dialog->mdfeNumber(), 1);
    EXPECT_TRUE(dialog->mdfeCode().has_value());
    // Only the authorisation: its key and protocol are not read for error codes.
    ASSERT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
    EXPECT_TRUE(messages().first().contains("Autorizado")) << messages().first().toStdString();
    EXPECT_TRUE(messages().first().endsWith("\nMDF-e disponível para download."));
    ASSERT_TRUE(dialog->mdfeKey().has_value());
    const QString key = *dialog->mdfeKey();
    EXPECT_EQ(key.size(), 44);
    // The shared number holds numbers only; the key stays with the company's freight.
    const QList<Document> numbers = list("mdfe");
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0].fields.keys(), (QStringList{"cMDFe", "nMDFe"}));
    // The issued key is stored in the freight's documentos_fiscais/mdfe document under emitido,
    // with the emitter's CNPJ written as digits only.
    const ValueMap issued = read("fretes/" + freight().id + "/documentos_fiscais/mdfe")["emitido"].toMap();
    EXPECT_EQ(issued.value("chave_acesso").toString(), key);
    EXPECT_EQ(issued.value("cnpj_emitente").toString(), "12345678000195");
    testing_support::saveSnapshot(window.get(), "mdfe_dialog_authorised");
    while (!host()->layers().isEmpty()) closeTop();

    // Opened again: the printable copy of the issued manifest is still there.
    MdfeStepper *again = openMdfe(kCteKey, freight());
    // On reopening the test jumps straight to step 1. processEvents lays that step out before its
    // button is clicked.
    again->stepper()->setCurrentStep(1);
    QCoreApplication::processEvents();
    click(again, "downloadMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The printable copy is opened through a URL that ends in the pdf path followed by the
    // manifest key.
    EXPECT_TRUE(opened.first().toString().endsWith("/ManagerAPIWeb/mdfe/pdf/" + key));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
}

TEST_F(MdfeDialogTest, AnEmptyCteKeyIsSentAndTheRejectionShownEachSendingTakingANewNumber) {
    registerDriver();
    // With an empty CT-e key the manifest is still sent. The service's rejection names chCTe_49,
    // and it is shown with the erro: prefix and the closing hint.
    MdfeStepper *dialog = openMdfe(QString(), freight());
    QWidget *form = fillInsurer(dialog, kInsurance);
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    const QString text = messages().last();
    EXPECT_TRUE(text.startsWith("erro: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("chCTe_49"));
    EXPECT_TRUE(text.endsWith(",\ncaso seja erro de dados não cadastrados, confira no primeiro campo se enviou "
                              "corretamente os dados."));
    EXPECT_FALSE(dialog->mdfeKey().has_value());
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    while (!messages().isEmpty()) closeTop();
    // A rejection frees its number; a reply that cannot be read may hide an
    // issued manifest: its number is kept for the next sending.
    sandbox().injectFault({QStringLiteral("fiscal.mdfe.envia"), 200, 0, true, 1});
    // After the unreadable reply, the dialog holds number 2, the collection has two documents, and
    // no key is set.
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith("Não foi possível confirmar o envio da MDF-e nº 2: o serviço fiscal respondeu "
                                              "com o status 200"))
        << messages().first().toStdString();
    EXPECT_TRUE(messages().first().endsWith("\nA MDF-e pode ter sido emitida. O número 2 foi mantido: envie de novo para "
                                            "confirmar; o mesmo número será usado e nenhuma segunda MDF-e será emitida."));
    EXPECT_EQ(dialog->mdfeNumber(), 2);
    EXPECT_EQ(documentsIn("mdfe"), 2);
    EXPECT_FALSE(dialog->mdfeKey().has_value());
    closeTop();
    // Sending again reuses number 2, and no third document appears.
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    EXPECT_EQ(dialog->mdfeNumber(), 2);
    EXPECT_EQ(documentsIn("mdfe"), 2);
}

TEST_F(MdfeDialogTest, TheFreightsIssuedCteIsReferencedWhenTheOpenerHasNone) {
    // The dialog opens with an empty key, but the freight already has an issued CT-e. The dialog
    // takes that key, and the manifest carries it in its chCTe_49 line.
    registerDriver();
    seedDocument("fretes/" + freight().id + "/documentos_fiscais/cte",
                 {{"emitido", ValueMap{{"numero", 1}, {"cnpj_emitente", "12345678000195"}, {"chave_acesso", kCteKey}}}});
    MdfeStepper *dialog = openMdfe(QString(), freight());
    EXPECT_EQ(dialog->cteKey(), kCteKey);
    click(fillInsurer(dialog, kInsurance), "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    EXPECT_TRUE(messages().first().contains("Autorizado")) << messages().first().toStdString();
    EXPECT_TRUE(lastManifest().contains("chCTe_49=" + kCteKey));
}

TEST_F(MdfeDialogTest, AVehicleOrCargoOutsideTheTablesStopsBeforeANumberIsTaken) {
    registerDriver();
    const struct {
        const char *key, *value, *shown;
    } cases[] = {
        {"carroceria", "Basculante", "O tipo de carroceria do veículo \"Basculante\" não é aceito na MDF-e. Peça ao "
                                     "motorista para corrigir o cadastro do veículo."},
        {"categoria", "Bicicleta", "O tipo de veículo \"Bicicleta\" não é aceito na MDF-e. Peça ao motorista para "
                                   "corrigir o cadastro do veículo."},
    };
    // Each case first resets the vehicle to Truck and Fechada/Baú, which are accepted, and then
    // overrides one field, so only that field can cause the refusal. A refusal must leave no
    // number document, no request to the fiscal service and no loading state.
    for (const auto &c : cases) {
        // The driver is read again on each pass, so the previous case's override is replaced
        // rather than carried over.
        ValueMap driver = read("motoristas/motorista-1").fields;
        ValueMap vehicle = driver.value("veiculo").toMap();
        vehicle.insert("categoria", "Truck");
        vehicle.insert("carroceria", "Fechada/Baú");
        vehicle.insert(QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        driver.insert("veiculo", vehicle);
        seedDocument("motoristas/motorista-1", driver);
        MdfeStepper *dialog = openMdfe(kCteKey, freight());
        click(fillInsurer(dialog, kInsurance), "sendMdfeButton");
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.shown)});
        EXPECT_FALSE(freights->isLoading());
        EXPECT_EQ(documentsIn("mdfe"), 0);
        EXPECT_EQ(requestsTo("fiscal.mdfe.envia"), 0);
        while (!host()->layers().isEmpty()) closeTop();
    }
    // A freight of a cargo type outside the table, likewise.
    FreightModel f = freight();
    f.tipoCarga = "Mudança";
    ValueMap driver = read("motoristas/motorista-1").fields;
    ValueMap vehicle = driver.value("veiculo").toMap();
    vehicle.insert("carroceria", "Fechada/Baú");
    vehicle.insert("categoria", "Truck");
    driver.insert("veiculo", vehicle);
    seedDocument("motoristas/motorista-1", driver);
    click(fillInsurer(openMdfe(kCteKey, f), kInsurance), "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages(), QStringList{"O tipo de carga \"Mudança\" não é aceito na MDF-e. Corrija o tipo de carga do frete."});
    EXPECT_EQ(documentsIn("mdfe"), 0);
}

TEST(MdfeTablesTest, EveryVehicleThePlatformDescribesGetsItsCodes) {
    // The bodies of the new-freight form, and every body and category the drivers' application writes.
    QSet<QString> bodies(new_freight::truckBodies().begin(), new_freight::truckBodies().end());
    QSet<QString> categories;
    for (int n = 0; n < 48; ++n) {
        const sandbox::peers::DriverProfile driver = sandbox::peers::sampleDriver(n);
        bodies.insert(driver.carroceria);
        categories.insert(driver.categoria);
    }
    EXPECT_GE(bodies.size(), 8);
    EXPECT_GE(categories.size(), 6);
    FreightModel freight = FreightModel::create();
    freight.tipoCarga = QStringLiteral("Carga Geral");
    DriverModel driver = DriverModel::create();
    driver.veiculo.categoria = QStringLiteral("Truck");
    // Each body is checked with Truck, and each category with Sider. Every cargo type of the form
    // is then checked with the last vehicle. tableRefusal is static, so no dialog is needed.
    for (const QString &body : bodies) {
        driver.veiculo.carroceria = body;
        EXPECT_EQ(MdfeStepper::tableRefusal(freight, driver), std::nullopt) << body.toStdString();
    }
    driver.veiculo.carroceria = QStringLiteral("Sider");
    for (const QString &category : categories) {
        driver.veiculo.categoria = category;
        EXPECT_EQ(MdfeStepper::tableRefusal(freight, driver), std::nullopt) << category.toStdString();
    }
    for (const QString &cargo : new_freight::cargoTypes()) {
        freight.tipoCarga = cargo;
        EXPECT_EQ(MdfeStepper::tableRefusal(freight, driver), std::nullopt) << cargo.toStdString();
    }
}

TEST_F(MdfeDialogTest, ADriverOrPostalCodeThatCannotBeReadStopsBeforeANumberIsTaken) {
    registerDriver(); // the workspace now holds a driver: it must not stand in for a missing one
    const QString pickupCep = freight().enderecoPartida.cep;
    const struct {
        QString driverId, pickupCep;
        bool postalServiceDown;
        QString shown;
    } cases[] = {
        {"motorista-inexistente", pickupCep, false, "Não foi possível carregar o motorista do frete."},
        {"motorista-1", "00000-001", false, "Não foi possível enviar a MDF-e: O CEP 00000-001 de partida não foi encontrado."},
        {"motorista-1", pickupCep, true,
         "Não foi possível enviar a MDF-e: O serviço de CEP não respondeu para o CEP " + pickupCep +
             " de partida. Tente novamente."},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE labels any failure with the case's expected text.
        SCOPED_TRACE(c.shown.toStdString());
        FreightModel f = freight();
        f.idMotoristaResponsavel = c.driverId;
        f.enderecoPartida.cep = c.pickupCep;
        MdfeStepper *dialog = openMdfe(kCteKey, f);
        // Only a missing driver is reported as soon as the dialog opens. That message is closed
        // before sending, and the same text must appear again on sending.
        if (c.driverId != "motorista-1") {
            EXPECT_FALSE(dialog->driver().has_value());
            EXPECT_EQ(messages(), QStringList{c.shown});  // said at once, on opening
            closeTop();
        }
        // The postal fault is injected after the dialog opens, so the failing lookup is the one
        // made while sending.
        if (c.postalServiceDown) sandbox().injectFault({QStringLiteral("viacep"), 500, 0, false, 1});
        click(fillInsurer(dialog, kInsurance), "sendMdfeButton");
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
        EXPECT_EQ(messages(), QStringList{c.shown});
        // In every case no number is taken, no mdfe document is written and no request reaches the
        // fiscal service.
        EXPECT_FALSE(dialog->mdfeNumber().has_value());
        EXPECT_EQ(documentsIn("mdfe"), 0);
        EXPECT_EQ(requestsTo("fiscal.mdfe.envia"), 0);
        while (!host()->layers().isEmpty()) closeTop();
    }
}

TEST_F(MdfeDialogTest, TypedInsuranceCannotBreakTheManifest) {
    registerDriver();
    MdfeStepper *dialog = openMdfe(kCteKey, freight());
    QWidget *form = fillInsurer(dialog, kInsurance);
    // A value pasted with a line break and a block command of its own.
    form->findChild<QLineEdit *>("insurerNameField")->setText("Seguradora\nsalvarseg\nCNPJ_154=99999999000199");
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    // The manifest keeps its 85 lines. The company's own CNPJ_154 line appears exactly once, so
    // the pasted value neither adds lines nor replaces that field.
    const QStringList lines = lastManifest().split(u'\n');
    EXPECT_EQ(lines.size(), 85);
    EXPECT_EQ(lines.count("    CNPJ_154=12345678000195"), 1);
    EXPECT_EQ(lines.filter("salvarseg").size(), 2);  // its own line and the name's
}

} // namespace
