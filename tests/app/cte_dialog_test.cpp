// The CT-e issuing dialog against the sandbox's fiscal-document stand-in: the
// driver's certificate, the CFOP and NF-e key, the sending and its replies,
// the numbering, and the printable CT-e through the browser double.

#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "fiscal_dialog_fixture.h"
#include "support/widget_snapshot.h"

#include <QComboBox>
#include <QLineEdit>

using namespace fiscal_testing;

namespace {

class CteDialogTest : public FiscalDialogTest {
protected:
    StepperWidget *open(const FreightModel &f) {
        keys.clear();
        design::LayerHandle layer = StepperWidget::open(
            window.get(), {[this](QString key) { keys.append(key); }, f, home->currentCompany(), f.idMotoristaResponsavel},
            deps());
        auto *dialog = qobject_cast<StepperWidget *>(layer.content());
        EXPECT_TRUE(waitUntil([&] { return dialog->certificateManager() && !home->isLoading(); }));
        return dialog;
    }

    void registerCertificate(StepperWidget *dialog) {
        picker->queue(writePfx());
        dialog->stepper()->setCurrentStep(0);
        click(dialog, "selectCertificateButton");
        QWidget *certificate = topLayer("certificateDialog");
        ASSERT_NE(certificate, nullptr);
        QTest::keyClicks(certificate->findChild<QLineEdit *>("certificatePasswordField"), kPfxPassword);
        click(certificate, "pickCertificateButton");
        click(certificate, "sendCertificateButton");
        ASSERT_TRUE(waitUntil([&] { return messages().contains("Certificado enviado"); }));
        EXPECT_FALSE(freights->isLoading());
        closeTop();
        closeTop();
    }

    // "Enviar CT-e" up to the NF-e key dialog, choosing the CFOP at index cfop (-1 keeps it).
    QWidget *startSending(StepperWidget *dialog, int cfop = -1) {
        dialog->stepper()->setCurrentStep(1);
        click(dialog, "sendCteButton");
        EXPECT_TRUE(waitUntil([&] { return topLayer("cfopDialog") != nullptr; }));
        QWidget *choice = topLayer("cfopDialog");
        auto *drop = choice->findChild<QComboBox *>("cfopDropDown");
        if (cfop >= 0) {
            drop->setCurrentIndex(cfop);
            Q_EMIT drop->activated(cfop);
        }
        click(choice, "cfopOk");
        EXPECT_TRUE(waitUntil([&] { return topLayer("invoiceNumberDialog") != nullptr; }));
        return topLayer("invoiceNumberDialog");
    }

    QStringList keys;
};

const QString kNfe44 = QStringLiteral("4124 051122233300018155001000000001100000001");  // 44 characters, a blank included

TEST_F(CteDialogTest, StepsOpenInAnyOrderWithinTheirBounds) {
    StepperWidget *dialog = open(freight());
    EXPECT_EQ(dialog->currentCfop(), "5000");
    testing_support::saveSnapshot(window.get(), "cte_dialog_first_step");
    const struct {
        int from;
        bool next;
        int to;
    } moves[] = {{0, false, 0}, {0, true, 1}, {1, true, 2}, {2, true, 2}, {2, false, 1}, {1, false, 0}};
    for (const auto &m : moves) {
        dialog->stepper()->setCurrentStep(m.from);
        click(dialog, m.next ? "stepNext" : "stepBack");
        EXPECT_EQ(dialog->currentStep(), m.to) << m.from << (m.next ? " próximo" : " voltar");
    }
    // A title opens its step directly.
    click(dialog, "stepHeader2");
    EXPECT_EQ(dialog->currentStep(), 2);
    QCoreApplication::processEvents();
    EXPECT_NE(dialog->findChild<QWidget *>("downloadCteButton"), nullptr);
    testing_support::saveSnapshot(window.get(), "cte_dialog_download_step");
}

TEST_F(CteDialogTest, DownloadBeforeAnySendingShowsTheDownloadError) {
    StepperWidget *dialog = open(freight());
    dialog->stepper()->setCurrentStep(2);
    click(dialog, "downloadCteButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(messages().last().startsWith("Erro ao fazer download do CT-e: "));
    EXPECT_TRUE(messages().last().endsWith(
        " Download não está mais disponível. Após a emissão, faça o download imediato."));
    EXPECT_EQ(topLayer("fiscalMessageDialog")->findChild<QWidget *>("fiscalMessageOk"), nullptr);
    EXPECT_FALSE(freights->isLoading());
    EXPECT_TRUE(opened.isEmpty());
    // The download hands over what there is: no key yet.
    EXPECT_EQ(keys, QStringList{""});
    testing_support::saveSnapshot(window.get(), "cte_dialog_download_error");
}

TEST_F(CteDialogTest, TheNfeKeyNeedsExactly44CharactersAndDismissingItSendsNothing) {
    StepperWidget *dialog = open(freight());
    QWidget *ask = startSending(dialog);
    EXPECT_EQ(dialog->cteNumber(), 1);
    EXPECT_EQ(documentsIn("cte"), 1);
    auto *field = ask->findChild<QLineEdit *>("invoiceNumberField");
    for (const QString &wrong : {kNfe44.left(43), kNfe44 + "1"}) {
        field->setText(wrong);
        click(ask, "invoiceNumberOk");
        ASSERT_EQ(messages(), QStringList{"O número da nota fiscal deve ter 44 caracteres."}) << wrong.size();
        testing_support::saveSnapshot(window.get(), "cte_dialog_nfe_key_refused");
        closeTop();
        EXPECT_EQ(topLayer("invoiceNumberDialog"), ask);
    }
    testing_support::saveSnapshot(window.get(), "cte_dialog_nfe_key");
    // Dismissed: nothing is sent, and the number stays used.
    closeTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("fiscal.cte.envia"), 0);
    EXPECT_FALSE(dialog->nfeKey().has_value());
    startSending(dialog);
    EXPECT_EQ(dialog->cteNumber(), 2);
    EXPECT_EQ(documentsIn("cte"), 2);
    closeTop();
}

TEST_F(CteDialogTest, AnAuthorisedCteHandsItsKeyOnOkAndOpensItsPrintableCopy) {
    ConsoleCapture console;
    StepperWidget *dialog = open(freight("SP"));
    registerCertificate(dialog);
    QWidget *ask = startSending(dialog, 4);  // "5353"
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_FALSE(freights->isLoading());
    // Interstate: the CFOP's first digit became 6 and stays so.
    EXPECT_EQ(dialog->currentCfop(), "6353");
    EXPECT_EQ(dialog->nfeKey(), kNfe44);
    const QString reply = messages().last();
    EXPECT_TRUE(reply.contains("Autorizado")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("\nCT-e disponível para download."));
    ASSERT_TRUE(dialog->cteKey().has_value());
    EXPECT_EQ(dialog->cteKey()->size(), 44);
    EXPECT_TRUE(keys.isEmpty());
    testing_support::saveSnapshot(window.get(), "cte_dialog_authorised");
    click(topLayer("fiscalMessageDialog"), "fiscalMessageOk");
    EXPECT_EQ(keys, QStringList{*dialog->cteKey()});

    // The drop-down then shows no item: "6353" is not in the list.
    startSending(dialog);
    EXPECT_EQ(dialog->currentCfop(), "6353");
    closeTop();
    QCoreApplication::processEvents();

    dialog->stepper()->setCurrentStep(2);
    click(dialog, "downloadCteButton");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    EXPECT_TRUE(opened.first().toString().endsWith("/ManagerAPIWeb/cte/pdf/" + *dialog->cteKey()));
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(messages().isEmpty());
    // The certificate's password never reaches the console.
    EXPECT_FALSE(console.joined().contains(kPfxPassword));
}

TEST_F(CteDialogTest, ABrowserThatCannotOpenIsADownloadFailureWithTheLink) {
    StepperWidget *dialog = open(freight("PR"));
    registerCertificate(dialog);
    QWidget *ask = startSending(dialog, 4);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(dialog->currentCfop(), "5353");  // same state: the chosen CFOP stays
    closeTop();
    browserWorks = false;
    dialog->stepper()->setCurrentStep(2);
    click(dialog, "downloadCteButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(messages().last().startsWith("Erro ao fazer download do CT-e: Não foi possível pegar a URL de Download. http"));
}

TEST_F(CteDialogTest, ASendingThatFailsOnTheWayIsReportedAndTheBusyFlagComesBack) {
    // The driver was never registered at the service: it refuses the CNPJ.
    StepperWidget *dialog = open(freight());
    QWidget *ask = startSending(dialog);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(messages().last().startsWith("Não foi possível enviar o CT-e: ")) << messages().last().toStdString();
    EXPECT_FALSE(freights->isLoading());
    EXPECT_FALSE(dialog->cteKey().has_value());
}

TEST_F(CteDialogTest, ADriverThatCannotBeLoadedLeavesNoCertificateManager) {
    FreightModel f = freight();
    f.idMotoristaResponsavel = "motorista-inexistente";
    design::LayerHandle layer = StepperWidget::open(window.get(), {{}, f, home->currentCompany(), f.idMotoristaResponsavel},
                                                    deps());
    auto *dialog = qobject_cast<StepperWidget *>(layer.content());
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->certificateManager(), nullptr);
    click(dialog, "selectCertificateButton");
    click(topLayer("certificateDialog"), "sendCertificateButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_FALSE(freights->isLoading());
}

} // namespace
