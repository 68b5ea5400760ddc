// The MDF-e issuing dialog against the sandbox's fiscal-document stand-in:
// the insurer's data, the numbering, the service's replies and the printable
// MDF-e through the browser double.

#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "core/cte/certificate_manager.h"
#include "fiscal_dialog_fixture.h"
#include "support/widget_snapshot.h"

#include <QLineEdit>

using namespace fiscal_testing;

namespace {

const QString kCteKey = QStringLiteral("41240512345678000195570010000000011000000017");

class MdfeDialogTest : public FiscalDialogTest {
protected:
    MdfeStepper *open(const QString &cteKey, const FreightModel &f) {
        design::LayerHandle layer = MdfeStepper::open(window.get(), {cteKey, f, home->currentCompany()}, deps());
        return qobject_cast<MdfeStepper *>(layer.content());
    }

    // The driver registered at the service, as the CT-e dialog's first step does.
    void registerDriver() {
        runTask(home->getDriverData("motorista-1"));
        const QString pfx = writePfx();
        core::CertificateManager manager([this] { return home->currentDriver(); }, [pfx] { return pfx; });
        manager.pickCertificate();
        manager.setPassword(kPfxPassword);
        ASSERT_TRUE(runTask(manager.getDriverDataToApi({})).has_value());
    }

    QWidget *fillInsurer(MdfeStepper *dialog, const QStringList &values) {
        dialog->stepper()->setCurrentStep(0);
        click(dialog, "fillInsurerButton");
        QWidget *form = topLayer("insurerDialog");
        EXPECT_NE(form, nullptr);
        const char *names[] = {"insurerNameField", "insurerCnpjField", "policyNumberField", "endorsementField"};
        for (int i = 0; i < 4 && i < values.size(); ++i) {
            auto *field = form->findChild<QLineEdit *>(names[i]);
            field->clear();
            QTest::keyClicks(field, values[i]);
        }
        return form;
    }
};

const QStringList kInsurance = {"Seguradora Exemplo S.A. com nome longo demais", "12.345.678/0001-95", "AP-0001",
                                "00.11.22"};

TEST_F(MdfeDialogTest, StepsInsurerFieldsAndTheirValuesAcrossReopening) {
    MdfeStepper *dialog = open(kCteKey, freight());
    testing_support::saveSnapshot(window.get(), "mdfe_dialog_first_step");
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
    closeTop();
    // Typed values are kept exactly, nothing removed or checked.
    EXPECT_EQ(dialog->insurance().insurerName, kInsurance[0]);
    EXPECT_EQ(dialog->insurance().insurerCnpj, kInsurance[1]);
    EXPECT_EQ(dialog->insurance().policyNumber, kInsurance[2]);
    EXPECT_EQ(dialog->insurance().endorsement, kInsurance[3]);
    click(dialog, "fillInsurerButton");
    EXPECT_EQ(topLayer("insurerDialog")->findChild<QLineEdit *>("insurerCnpjField")->text(), kInsurance[1]);
}

TEST_F(MdfeDialogTest, DownloadBeforeAnySendingShowsTheDownloadError) {
    MdfeStepper *dialog = open(kCteKey, freight());
    dialog->stepper()->setCurrentStep(1);
    click(dialog, "downloadMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(messages().last().startsWith("Erro ao fazer download do MDF-e: "));
    EXPECT_TRUE(messages().last().endsWith(
        " Download não está mais disponível. Após a emissão, faça o download imediato."));
    EXPECT_FALSE(freights->isLoading());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MdfeDialogTest, AnAuthorisedMdfeOpensItsPrintableCopy) {
    registerDriver();
    MdfeStepper *dialog = open(kCteKey, freight());
    QWidget *form = fillInsurer(dialog, kInsurance);
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    EXPECT_EQ(dialog->mdfeNumber(), 1);
    EXPECT_TRUE(dialog->mdfeCode().has_value());
    // The first dialog is the authorisation (a key that happens to hold "611" adds an error dialog over it).
    const QString first = messages().first();
    EXPECT_TRUE(first.contains("Autorizado")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("\nMDF-e disponível para download."));
    ASSERT_TRUE(dialog->mdfeKey().has_value());
    EXPECT_EQ(dialog->mdfeKey()->size(), 44);
    testing_support::saveSnapshot(window.get(), "mdfe_dialog_authorised");
    while (!messages().isEmpty()) closeTop();
    closeTop();  // the insurer dialog

    dialog->stepper()->setCurrentStep(1);
    click(dialog, "downloadMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(opened.first().toString().endsWith("/ManagerAPIWeb/mdfe/pdf/" + *dialog->mdfeKey()));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
}

TEST_F(MdfeDialogTest, AnEmptyCteKeyIsSentAndTheRejectionShownEachSendingTakingANewNumber) {
    registerDriver();
    MdfeStepper *dialog = open(QString(), freight());
    QWidget *form = fillInsurer(dialog, kInsurance);
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    const QString text = messages().last();
    EXPECT_TRUE(text.startsWith("erro: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("chCTe_49"));
    EXPECT_TRUE(text.endsWith(",\ncaso seja erro de dados não cadastrados, confira no primeiro campo se enviou "
                              "corretamente os dados."));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    while (!messages().isEmpty()) closeTop();
    click(form, "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(dialog->mdfeNumber(), 2);
    EXPECT_EQ(documentsIn("mdfe"), 2);
}

TEST_F(MdfeDialogTest, TheFreightsOwnDriverEmitsWhenTheWorkspaceHoldsAnother) {
    registerDriver();
    seedDocument("motoristas/motorista-2", driverNamed(QStringLiteral("Outro Motorista")));
    runTask(home->getDriverData("motorista-2"));
    MdfeStepper *dialog = open(kCteKey, freight());
    click(fillInsurer(dialog, kInsurance), "sendMdfeButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(home->currentDriver().id, "motorista-1");
    EXPECT_TRUE(messages().first().contains("Autorizado")) << messages().first().toStdString();
}

} // namespace
