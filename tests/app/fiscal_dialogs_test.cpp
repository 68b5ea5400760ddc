// What the CT-e and MDF-e dialogs do alike, one row per dialog: a download
// before any sending, and a sending by the freight's own driver while the
// workspace holds another.

#include "fiscal_dialog_fixture.h"
#include "support/widget_snapshot.h"

using namespace fiscal_testing;

namespace {

using FiscalDialogsTest = FiscalDialogTest;

struct Kind {
    const char *name;  // the stand-in's kind and the texts' name
    QString documentName;
};
const Kind kCte{"cte", QStringLiteral("CT-e")};
const Kind kMdfe{"mdfe", QStringLiteral("MDF-e")};

} // namespace

TEST_F(FiscalDialogsTest, ADownloadBeforeAnySendingShowsTheDownloadErrorAndHandsNothingOver) {
    for (const Kind &kind : {kCte, kMdfe}) {
        SCOPED_TRACE(kind.name);
        if (kind.name == kCte.name) {
            StepperWidget *dialog = openCte(freight());
            dialog->stepper()->setCurrentStep(2);
            click(dialog, "downloadCteButton");
        } else {
            MdfeStepper *dialog = openMdfe(kCteKey, freight());
            dialog->stepper()->setCurrentStep(1);
            click(dialog, "downloadMdfeButton");
        }
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
        EXPECT_TRUE(messages().last().startsWith("Erro ao fazer download do " + kind.documentName + ": "));
        EXPECT_TRUE(messages().last().endsWith(
            " Download não está mais disponível. Após a emissão, faça o download imediato."));
        EXPECT_EQ(topLayer("fiscalMessageDialog")->findChild<QWidget *>("fiscalMessageOk"), nullptr);
        EXPECT_FALSE(freights->isLoading());
        EXPECT_TRUE(opened.isEmpty());
        // No key yet: nothing is handed over, so a key the opener holds is never wiped.
        EXPECT_TRUE(keys.isEmpty());
        if (kind.name == kCte.name) testing_support::saveSnapshot(window.get(), "cte_dialog_download_error");
        while (!host()->layers().isEmpty()) closeTop();
    }
}

TEST_F(FiscalDialogsTest, TheFreightsOwnDriverEmitsAndTheWorkspaceIsLeftAlone) {
    seedOtherDriver();
    runTask(home->getDriverData("motorista-2"));
    QList<bool> workspaceLoading;
    QObject::connect(home.get(), &HomeController::loadingChanged, [&] { workspaceLoading << home->isLoading(); });
    for (const Kind &kind : {kCte, kMdfe}) {
        SCOPED_TRACE(kind.name);
        if (kind.name == kCte.name) {
            StepperWidget *dialog = openCte(freight());
            ASSERT_TRUE(dialog->driver().has_value());
            EXPECT_EQ(dialog->driver()->id, "motorista-1");
            registerCertificate(dialog);
            QWidget *ask = startSending(dialog);
            ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
            click(ask, "invoiceNumberOk");
        } else {
            MdfeStepper *dialog = openMdfe(kCteKey, freight());
            ASSERT_TRUE(dialog->driver().has_value());
            EXPECT_EQ(dialog->driver()->id, "motorista-1");
            click(fillInsurer(dialog, {"Seguradora Exemplo S.A.", "12.345.678/0001-95", "AP-0001", "00.11.22"}),
                  "sendMdfeButton");
        }
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
        EXPECT_TRUE(messages().join("\n").contains("Autorizado")) << messages().join(" | ").toStdString();
        EXPECT_EQ(authorisedEmitters(kind.name), QStringList{"12345678000195"});
        // The workspace's loading flag and current driver are not the dialog's.
        EXPECT_EQ(home->currentDriver().id, "motorista-2");
        EXPECT_FALSE(workspaceLoading.contains(true));
        while (!host()->layers().isEmpty()) closeTop();
    }
}
