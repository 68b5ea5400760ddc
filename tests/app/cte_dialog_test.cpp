// The CT-e issuing dialog against the sandbox's fiscal-document stand-in: the
// driver's certificate, the CFOP and NF-e key, the sending and its replies,
// the numbering, and the printable CT-e through the browser double.

#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "core/cte/fiscal_text.h"
#include "fiscal_dialog_fixture.h"
#include "support/widget_snapshot.h"

#include <QComboBox>
#include <QLineEdit>

using namespace fiscal_testing;

namespace {

using CteDialogTest = FiscalDialogTest;


// "Enviar dados" gives way to a spinner while the certificate is sent and
// the result opens over it: once that message is closed, the keyboard is on
// "Enviar dados" again, not on the password field Qt moved it to.
TEST_F(CteDialogTest, AfterTheCertificatesResultTheKeyboardIsBackOnItsButton) {
    // Each case runs the same flow twice: once with the fixture's accepted password so the
    // certificate goes through, and once with a wrong one so it is refused. Focus must return to
    // the button after either outcome.
    const struct {
        const char *name;
        QString password;
    } cases[] = {{"sent", kPfxPassword}, {"refused", QStringLiteral("senha-errada")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh dialog, and the loop ends by closing every layer, so focus left
        // by one case cannot carry into the next.
        StepperWidget *dialog = openCte(freight());
        // The picker is queued before the pick button is clicked, so that click finds a PFX
        // waiting.
        picker->queue(writePfx());
        dialog->stepper()->setCurrentStep(0);
        click(dialog, "selectCertificateButton");
        QWidget *certificate = topLayer("certificateDialog");
        ASSERT_NE(certificate, nullptr);
        auto *password = certificate->findChild<QLineEdit *>("certificatePasswordField");
        // The field is cleared first so that keyClicks types only this case's password instead of
        // adding to what the field already held.
        password->clear();
        QTest::keyClicks(password, c.password);
        click(certificate, "pickCertificateButton");
        auto *send = certificate->findChild<QWidget *>("sendCertificateButton");
        // Focus is placed on the send button with a Tab reason and Return is pressed there, which
        // follows the keyboard path the test then checks.
        send->setFocus(Qt::TabFocusReason);
        QTest::keyClick(send, Qt::Key_Return);
        // Both conditions are awaited, because the message can appear before the busy flag drops;
        // closing it any earlier could leave the sending still running when focus is checked.
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
        // This closes only the result message; the certificate dialog stays open, and focus is
        // checked inside it.
        closeTop();
        // The check is polled, so focus that returns on a later event-loop pass still counts; on
        // failure the streamed text names whatever widget holds focus.
        EXPECT_TRUE(waitUntil([&] {
            QWidget *focused = QApplication::focusWidget();
            return focused && focused->objectName() == QLatin1String("sendCertificateButton");
        })) << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        while (!host()->layers().isEmpty()) closeTop();
    }
}

TEST_F(CteDialogTest, StepsOpenInAnyOrderWithinTheirBounds) {
    StepperWidget *dialog = openCte(freight());
    // The default freight opens with CFOP "5000" before any CFOP has been chosen.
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
    // One event-loop pass runs before the download button is looked for, so anything built on the
    // step change is in place.
    QCoreApplication::processEvents();
    EXPECT_NE(dialog->findChild<QWidget *>("downloadCteButton"), nullptr);
    testing_support::saveSnapshot(window.get(), "cte_dialog_download_step");
}

TEST_F(CteDialogTest, AWrongNfeKeyIsRefusedAndUsesNoNumber) {
    StepperWidget *dialog = openCte(freight());
    // A single prompt is reused for every wrong key, because each refusal must leave that same
    // prompt on top.
    QWidget *ask = startSending(dialog);
    auto *field = ask->findChild<QLineEdit *>("invoiceNumberField");
    const QString digitsRefusal = "A chave da nota fiscal deve ter 44 dígitos, sem espaços, e o último deve conferir "
                                  "com os demais. Confira a chave impressa na nota.";
    // Length errors (43 or 45 characters) get the length message. Strings of exactly 44 characters
    // that break the digits-and-check-digit rule get digitsRefusal. The last case adds up to 44: a
    // newline (1), "CNPJ_112=" (9), 14 digits, then 20 key digits.
    const struct {
        QString typed, shown;
    } wrong[] = {
        {kNfe44.left(43), "O número da nota fiscal deve ter 44 caracteres."},
        {kNfe44 + "1", "O número da nota fiscal deve ter 44 caracteres."},
        {kNfe44.left(43) + "1", digitsRefusal},                        // wrong check digit
        {QString(kNfe44).replace(4, 1, " "), digitsRefusal},           // a blank among the digits
        {"\nCNPJ_112=99999999000199" + kNfe44.left(20), digitsRefusal}, // no text can ride in it
    };
    for (const auto &w : wrong) {
        field->setText(w.typed);
        click(ask, "invoiceNumberOk");
        // Comparing the whole list shows exactly one message per refusal. Closing that message
        // must then uncover the prompt, not close it.
        ASSERT_EQ(messages(), QStringList{w.shown}) << w.typed.toStdString();
        testing_support::saveSnapshot(window.get(), "cte_dialog_nfe_key_refused");
        closeTop();
        EXPECT_EQ(topLayer("invoiceNumberDialog"), ask);
    }
    testing_support::saveSnapshot(window.get(), "cte_dialog_nfe_key");
    // Dismissed: nothing is sent and no number is used.
    closeTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("fiscal.cte.envia"), 0);
    EXPECT_FALSE(dialog->nfeKey().has_value());
    EXPECT_FALSE(dialog->cteNumber().has_value());
    EXPECT_EQ(documentsIn("cte"), 0);
    // A valid key takes the first number.
    startSending(dialog)->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(topLayer("invoiceNumberDialog"), "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    EXPECT_EQ(dialog->cteNumber(), 1);
    EXPECT_EQ(documentsIn("cte"), 1);
}

TEST_F(CteDialogTest, AnAuthorisedCteHandsItsKeyOnOkKeepsItWithItsFreightAndOpensItsPrintableCopy) {
    // Console output is captured for the whole test so it can be searched for the certificate
    // password at the end.
    ConsoleCapture console;
    StepperWidget *dialog = openCte(freight("SP"));
    // The certificate is registered first. The sending test further down skips this step and its
    // CNPJ is refused.
    registerCertificate(dialog);
    // The second argument picks a CFOP option. The trailing note gives that option's CFOP before
    // the interstate rule changes its first digit.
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
    const QString key = *dialog->cteKey();
    EXPECT_EQ(key.size(), 44);
    // keys stays empty while the result message is open; the key is handed on only when OK is
    // pressed on that message.
    EXPECT_TRUE(keys.isEmpty());
    testing_support::saveSnapshot(window.get(), "cte_dialog_authorised");
    click(topLayer("fiscalMessageDialog"), "fiscalMessageOk");
    EXPECT_EQ(keys, QStringList{key});
    // The shared numbers hold numbers only: the key stays with the company's freight.
    for (const char *collection : {"cte", "numeracao_cte"})
        for (const Document &d : list(collection))
            for (const QString &field : d.fields.keys())
                EXPECT_TRUE(field == "nCT" || field == "chave CTE" || field == "numero") << d.path.toStdString() << " " << field.toStdString();
    // The issued key and the emitter CNPJ sit under the freight's own documentos_fiscais/cte
    // document, in its "emitido" map.
    const ValueMap issued = read("fretes/" + freight().id + "/documentos_fiscais/cte")["emitido"].toMap();
    EXPECT_EQ(issued.value("chave_acesso").toString(), key);
    EXPECT_EQ(issued.value("cnpj_emitente").toString(), "12345678000195");

    // A later reply that cannot be read keeps the issued key.
    sandbox().injectFault({QStringLiteral("fiscal.cte.envia"), 200, 0, true, 1});
    // The second sending takes number 2, as its message shows, while cteKey and the CFOP keep
    // their earlier values.
    startSending(dialog)->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(topLayer("invoiceNumberDialog"), "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    EXPECT_TRUE(messages().last().startsWith("Não foi possível confirmar o envio do CT-e nº 2: ")) << messages().last().toStdString();
    EXPECT_EQ(dialog->currentCfop(), "6353");
    EXPECT_EQ(dialog->cteKey(), key);
    closeTop();

    // Closed and opened again: the printable copy of the issued CT-e is still there.
    host()->layers().last().close();
    QCoreApplication::processEvents();
    StepperWidget *again = openCte(freight("SP"));
    EXPECT_EQ(again->cteKey(), key);
    again->stepper()->setCurrentStep(2);
    click(again, "downloadCteButton");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    // opened holds what was handed to the browser: a URL ending in the pdf path followed by the
    // issued key.
    EXPECT_TRUE(opened.first().toString().endsWith("/ManagerAPIWeb/cte/pdf/" + key));
    // keys still has one entry, so reopening and downloading do not hand the key on a second time.
    EXPECT_EQ(keys, QStringList{key});
    EXPECT_TRUE(messages().isEmpty());
    // The certificate's password never reaches the console.
    EXPECT_FALSE(console.joined().contains(kPfxPassword));
}

TEST_F(CteDialogTest, ASendingWhoseAnswerIsLostIsSentAgainUnderItsNumberAndIssuedOnce) {
    StepperWidget *dialog = openCte(freight("PR"));
    registerCertificate(dialog);
    // The service authorises; the gateway in front of it answers with its own page.
    sandbox().injectFault({.route = "fiscal.cte.envia", .status = 504, .remaining = 1, .lost = true});
    QWidget *ask = startSending(dialog);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    const QString unsure = messages().last();
    EXPECT_EQ(unsure, "Não foi possível confirmar o envio do CT-e nº 1: o serviço fiscal respondeu com o status 504 "
                      "(tempo esgotado no gateway), sem um resultado legível.\nO CT-e pode ter sido emitido. O número 1 foi "
                      "mantido: envie de novo para confirmar; o mesmo número será usado e nenhum segundo CT-e será emitido.");
    // No key is stored, yet authorisedEmitters is 1: the CT-e exists at the service while the
    // dialog cannot confirm it.
    EXPECT_FALSE(dialog->cteKey().has_value());
    EXPECT_EQ(authorisedEmitters("cte").size(), 1);
    testing_support::saveSnapshot(window.get(), "cte_dialog_may_have_been_issued");
    while (!host()->layers().isEmpty()) closeTop();

    // Sent again from a dialog opened afresh: the same number, the service's
    // "duplicate" read as the earlier sending's authorisation.
    StepperWidget *again = openCte(freight("PR"));
    // The reopened dialog keeps number 1 from the unconfirmed sending, so resending reuses it
    // instead of taking 2.
    EXPECT_EQ(again->cteNumber(), 1);
    ask = startSending(again);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty() && !freights->isLoading(); }));
    ASSERT_TRUE(again->cteKey().has_value());
    const QString key = *again->cteKey();
    // The service's duplicate answer becomes this message carrying the earlier key, and the counts
    // below stay at 1.
    EXPECT_EQ(messages().last(), "O CT-e nº 1 já havia sido autorizado no envio anterior, com a chave " + key +
                                     ".\nCT-e disponível para download.");
    EXPECT_EQ(authorisedEmitters("cte").size(), 1);
    EXPECT_EQ(documentsIn("cte"), 1);
    click(topLayer("fiscalMessageDialog"), "fiscalMessageOk");
    EXPECT_EQ(keys, QStringList{key});
    const Document kept = read("fretes/" + freight().id + "/documentos_fiscais/cte");
    EXPECT_EQ(kept["emitido"]["chave_acesso"].toString(), key);
    // Once the key is confirmed, the freight's document no longer has a "pendente" entry, which
    // frees the next sending to take a new number.
    EXPECT_FALSE(kept.contains("pendente"));
    // Known issued: a further sending is a new CT-e with a new number.
    ask = startSending(again);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    // Waiting for number 2 shows that a CT-e known to be issued no longer holds number 1.
    ASSERT_TRUE(waitUntil([&] { return !freights->isLoading() && again->cteNumber() == 2; }));
}

TEST_F(CteDialogTest, KeysStoredByAnEarlierVersionAreReadOnlyWhenTheServiceKnowsThem) {
    StepperWidget *dialog = openCte(freight("PR"));
    registerCertificate(dialog);
    QWidget *ask = startSending(dialog);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return dialog->cteKey().has_value() && !freights->isLoading(); }));
    const QString key = *dialog->cteKey();
    while (!host()->layers().isEmpty()) closeTop();
    const QString own = "fretes/" + freight().id + "/documentos_fiscais/cte";
    // number is the path of the only shared cte document the sending wrote.
    const QString number = list("cte").first().path;
    // As an earlier version kept it: on the shared number's document only.
    runTask(db->document(own).remove());
    ValueMap earlier = read(number).fields;
    earlier.insert("id_frete", freight().id);
    earlier.insert("cnpj_emitente", "12345678000195");
    earlier.insert("chave_acesso", key);
    seedDocument(number, earlier);
    // Another company planted larger numbers for this freight: keys of its choice.
    const QString forged = key.left(25) + "000000009" + key.mid(34, 9);
    const QString forgedKey = forged + QString::number(core::fiscal::accessKeyCheckDigit(forged));
    // Both planted documents name this freight and CNPJ. The second even carries the genuine key,
    // yet the final check shows neither one is ever taken.
    seedDocument("cte/2099-01-01 00:00:00.000", {{"nCT", 9}, {"chave CTE", "Chave CTE"}, {"id_frete", freight().id},
                                                 {"cnpj_emitente", "12345678000195"}, {"chave_acesso", forgedKey}});
    seedDocument("cte/2099-01-01 00:00:01.000", {{"nCT", 10}, {"chave CTE", "Chave CTE"}, {"id_frete", freight().id},
                                                 {"cnpj_emitente", "12345678000195"}, {"chave_acesso", key}});
    StepperWidget *reopened = openCte(freight("PR"));
    // The key is polled for, because the reopened dialog does not have it yet when it opens.
    EXPECT_TRUE(waitUntil([&] { return reopened->cteKey().has_value(); }));
    EXPECT_EQ(reopened->cteKey(), key);
    // Moved onto the freight, wiped from the shared documents.
    EXPECT_EQ(read(own)["emitido"]["chave_acesso"].toString(), key);
    // After the move, the shared number document has lost both chave_acesso and id_frete.
    EXPECT_FALSE(read(number).contains("chave_acesso"));
    EXPECT_FALSE(read(number).contains("id_frete"));
    // With only the planted documents left, nothing is taken from them.
    while (!host()->layers().isEmpty()) closeTop();
    // The freight's document is removed again and the shared document no longer holds the key, so
    // only the planted documents could supply one. The third dialog must therefore show none.
    runTask(db->document(own).remove());
    StepperWidget *third = openCte(freight("PR"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(third->cteKey().has_value());
}

TEST_F(CteDialogTest, ABrowserThatCannotOpenIsADownloadFailureWithTheLink) {
    StepperWidget *dialog = openCte(freight("PR"));
    registerCertificate(dialog);
    // This uses the same option 4 as the SP test, but with this PR freight the CFOP keeps its
    // first digit 5.
    QWidget *ask = startSending(dialog, 4);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(dialog->currentCfop(), "5353");  // same state: the chosen CFOP stays
    closeTop();
    // With the browser refusing to open, the download must fail with a message that includes the
    // link, which starts with http.
    browserWorks = false;
    dialog->stepper()->setCurrentStep(2);
    click(dialog, "downloadCteButton");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_TRUE(messages().last().startsWith("Erro ao fazer download do CT-e: Não foi possível pegar a URL de Download. http"));
}

TEST_F(CteDialogTest, ASendingThatFailsOnTheWayIsReportedAndTheBusyFlagComesBack) {
    // The driver was never registered at the service: it refuses the CNPJ.
    StepperWidget *dialog = openCte(freight());
    QWidget *ask = startSending(dialog);
    ask->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    click(ask, "invoiceNumberOk");
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages().last(), "Não foi possível enviar o CT-e: EXCEPTION,EspdManCNPJNaoCadastrado,CNPJ não cadastrado no grupo");
    EXPECT_FALSE(freights->isLoading());
    EXPECT_FALSE(dialog->cteKey().has_value());
}

TEST_F(CteDialogTest, ASendingRunsOnceAndItsDialogMayCloseMeanwhile) {
    QPointer<StepperWidget> dialog = openCte(freight());
    startSending(dialog)->findChild<QLineEdit *>("invoiceNumberField")->setText(kNfe44);
    // The fault is injected after the prompt is up but before OK, and it delays the single reply
    // by 400 ms so the checks below run while the sending is in flight.
    sandbox().injectFault(sandbox::Fault{.route = "fiscal.cte.envia", .delayMs = 400, .remaining = 1});
    click(topLayer("invoiceNumberDialog"), "invoiceNumberOk");
    // The number shows up before the reply arrives, so it is taken before the CT-e is sent. dialog
    // is a QPointer so it can turn null later.
    ASSERT_TRUE(waitUntil([&] { return dialog->cteNumber().has_value(); })) << "the number is taken, the CT-e goes out";
    EXPECT_TRUE(freights->isLoading());
    // Pressed again while it runs: nothing, not even the CFOP choice.
    dialog->sendCte();
    EXPECT_EQ(topLayer("cfopDialog"), nullptr);
    // Closed before the answer: the busy flag still comes back, and nothing
    // is shown over the window.
    design::LayerHandle::containing(dialog).close();
    ASSERT_TRUE(waitUntil([&] { return !freights->isLoading(); }));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(requestsTo("fiscal.cte.envia"), 1);
    EXPECT_TRUE(host()->layers().isEmpty());
}

TEST_F(CteDialogTest, APostalCodeThatCannotBeLookedUpStopsBeforeANumberIsTaken) {
    // In one case the CEP 00000-001 is unknown; in the other, viacep fails once with 500. Both
    // must stop before the CFOP prompt and before any number is taken.
    const struct {
        bool unknownPickup;
        QString shown;
    } cases[] = {
        {true, "O CEP 00000-001 de partida não foi encontrado."},
        {false, "O serviço de CEP não respondeu para o CEP 80010-000 de partida. Tente novamente."},
    };
    for (const auto &c : cases) {
        FreightModel f = freight();
        if (c.unknownPickup) f.enderecoPartida.cep = "00000-001";
        else sandbox().injectFault({QStringLiteral("viacep"), 500, 0, false, 1});
        const QString pickupCep = f.enderecoPartida.cep;
        StepperWidget *dialog = openCte(f);
        dialog->stepper()->setCurrentStep(1);
        click(dialog, "sendCteButton");
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
        // The expected text is rewritten with the freight's actual pickup CEP. The unknown-CEP
        // message has no "80010-000" in it, so it is left unchanged.
        EXPECT_EQ(messages().last(), QString(c.shown).replace("80010-000", pickupCep));
        EXPECT_EQ(topLayer("cfopDialog"), nullptr);
        EXPECT_FALSE(freights->isLoading());
        EXPECT_EQ(documentsIn("cte"), 0);
        while (!host()->layers().isEmpty()) closeTop();
    }
}

TEST_F(CteDialogTest, ADriverThatCannotBeLoadedStopsWithAMessage) {
    // The workspace holds a driver, but not this freight's: it must not stand in.
    runTask(home->getDriverData("motorista-1"));
    // A driver id that does not exist and an empty id must both fail with the same message.
    for (const QString &missing : {QStringLiteral("motorista-inexistente"), QString()}) {
        FreightModel f = freight();
        f.idMotoristaResponsavel = missing;
        // The dialog is opened through StepperWidget::open instead of openCte, so the missing id
        // goes in unchanged.
        design::LayerHandle layer = StepperWidget::open(window.get(), {{}, f, home->currentCompany(), missing}, deps());
        auto *dialog = qobject_cast<StepperWidget *>(layer.content());
        ASSERT_TRUE(waitUntil([&] { return !dialog->isLoadingDriver(); }));
        EXPECT_EQ(messages(), QStringList{"Não foi possível carregar o motorista do frete."});
        closeTop();
        // After the failure there is no certificate manager and no driver. The certificate send
        // and the CT-e send below each repeat the same message.
        EXPECT_EQ(dialog->certificateManager(), nullptr);
        EXPECT_FALSE(dialog->driver().has_value());
        click(dialog, "selectCertificateButton");
        click(topLayer("certificateDialog"), "sendCertificateButton");
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
        EXPECT_EQ(messages().last(), "Não foi possível carregar o motorista do frete.");
        closeTop();
        // The second close removes the certificate dialog left under the message.
        closeTop();
        dialog->stepper()->setCurrentStep(1);
        click(dialog, "sendCteButton");
        ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
        EXPECT_EQ(messages().last(), "Não foi possível carregar o motorista do frete.");
        EXPECT_FALSE(freights->isLoading());
        EXPECT_EQ(documentsIn("cte"), 0);
        // No call to fiscal.empresa is made, so the failure stops the flow before the fiscal
        // service is reached.
        EXPECT_EQ(requestsTo("fiscal.empresa"), 0);
        while (!host()->layers().isEmpty()) closeTop();
    }
}

} // namespace
