// The company-status dialogs, offscreen against the sandbox: the
// under-review dialog's texts and its way out, and the incomplete-data
// dialog's fields, checks, pictures and sending for review.

#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "messages_dialog_fixture.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Builds the sample company already under review and puts `docs` in the incomplete-data list when
// `incomplete` is set, otherwise in the "rejeitado" list, whatever `rejected` says. For example,
// `askingFor({{"nome", ""}}, false, false, true)` gives a blocked company whose "rejeitado" list
// holds "nome" while its own flag stays false.
CompanyModel askingFor(QList<DocumentModel> docs, bool incomplete = true, bool rejected = false, bool blocked = false) {
    CompanyModel c = models_fixtures::sampleCompany();
    c.situacaoCadastral.emAnalise.situacao = true;
    c.situacaoCadastral.dadosIncompletos.situacao = incomplete;
    c.situacaoCadastral.rejeitado.situacao = rejected;
    c.situacaoCadastral.bloqueado.situacao = blocked;
    // Only one of the two lists ever holds `docs`; the other is emptied, so a test sees pieces
    // from exactly one state.
    c.situacaoCadastral.dadosIncompletos.documentosRejeitados = incomplete ? docs : QList<DocumentModel>{};
    c.situacaoCadastral.rejeitado.documentosRejeitados = incomplete ? QList<DocumentModel>{} : docs;
    return c;
}

// A task that is already finished with `bytes`, so a `pickImage` built on it yields the same bytes
// on every pick without opening a picker.
QCoro::Task<std::optional<QByteArray>> picked(QByteArray bytes) { co_return bytes; }
// A real picture (so the tile shows it) padded to exactly `size` bytes; empty for a negative size.
QCoro::Task<QByteArray> compressedTo(int size) {
    // A negative size gives empty bytes, which the dialog reports as a failed conversion.
    if (size < 0) co_return QByteArray();
    QImage image(280, 200, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xEE, 0xF7));
    QPainter p(&image);
    p.fillRect(QRect(20, 30, 90, 110), QColor(0x26, 0x3A, 0x96));
    for (int i = 0; i < 5; ++i) p.fillRect(QRect(130, 40 + i * 24, 120, 10), QColor(0x7F, 0x7F, 0x81));
    p.end();
    QByteArray bytes = testing_support::pngBytes(image);
    // Pads a short PNG with zero bytes, and `left` cuts a long one, so the result is `size` bytes
    // either way. The dialog's size check then sees exactly the number the test set, e.g. 148001.
    if (bytes.size() < size) bytes.append(QByteArray(size - bytes.size(), '\0'));
    co_return bytes.left(size);
}

class CompanyStatusDialogsTest : public WorkspaceDialogsTest {
protected:
    // Fixes "today" to 10 June 2024 unless the caller gives a clock, so anything that depends on
    // the date repeats. `qobject_cast` yields null if the layer holds another widget, which each
    // test checks before use.
    CompanyIncompleteDataDialog *openIncomplete(CompanyIncompleteDataDialog::Inputs inputs = {}) {
        if (!inputs.today) inputs.today = [] { return QDate(2024, 6, 10); };
        design::LayerHandle handle = showCompanyIncompleteDataDialog(window.get(), controller, inputs);
        settle();
        return qobject_cast<CompanyIncompleteDataDialog *>(handle.content());
    }
    // Sends and tells whether the form passed its checks and went to the
    // database: a send stopped by a check writes nothing.
    bool send(CompanyIncompleteDataDialog *dialog) {
        // Counts both patch and commit requests, so a save through either call counts as a write.
        const auto writes = [this] { return requestsTo("firestore.patch") + requestsTo("firestore.commit"); };
        const int before = writes();
        runTask(dialog->sendForReview());
        settle();
        // Counts requests made, not requests that succeeded: a write the sandbox answers with an
        // error still returns true, as the failed-write test relies on.
        return writes() > before;
    }
    // Reads the company back from the sandbox, so the checks see what was stored and not what the
    // controller holds.
    CompanyModel storedCompany() { return CompanyModel::fromDocument(read("empresas/" + kCompanyId)); }
};

} // namespace

TEST_F(CompanyStatusDialogsTest, UnderReviewNamesTheResponsibleEmailInBold) {
    CompanyModel company = models_fixtures::sampleCompany();
    // The `<b>` inside the address shows whether the dialog treats the address as rich text.
    company.responsavel.email = "ana<b>@araucaria.com.br";
    seedWorkspace(company);
    design::LayerHandle handle = showCompanyInAnalisysDialog(window.get(), controller);
    auto *dialog = qobject_cast<CompanyInAnalisysDialog *>(handle.content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), "Cadastro em análise");
    EXPECT_TRUE(dialog->introText().startsWith("A sua empresa está passando por um processo de análise"));
    EXPECT_EQ(dialog->boldEmail(), "ana<b>@araucaria.com.br");
    // The address is shown as typed, never read as markup.
    EXPECT_EQ(dialog->closingText(), "Não se preocupe, ao concluirmos a análise, enviaremos um e-mail para "
                                     "ana<b>@araucaria.com.br informando o resultado e os próximos passos.");
    EXPECT_EQ(dialog->exitButton()->inputs().label, "Sair");

    // A tap outside does not close it.
    QTest::mouseClick(host->layers().first().content()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(handle.isOpen());
    snapshot(window.get(), "company_under_review_dialog");

    // Leaving signs the user out and clears the current company, besides closing the dialog.
    dialog->exitButton()->click();
    settle();
    EXPECT_FALSE(handle.isOpen());
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_TRUE(controller->currentCompany().id.isEmpty());
}

TEST_F(CompanyStatusDialogsTest, ShowsOnlyTheAskedFieldsInFormOrderAndChecksThemInListOrder) {
    // The unknown piece is dropped from the asked fields, and "cpf" comes before "razao_social" in
    // the list.
    seedWorkspace(askingFor({{"cpf", "CPF"}, {"razao_social", "Razão"}, {"campo_desconhecido", ""}}));
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), "Dados incompletos");
    EXPECT_EQ(dialog->subtitleText(), "O seu cadastro foi analisado e precisa ser completado com os dados abaixo para "
                                      "que possa utilizar a plataforma.");
    EXPECT_EQ(dialog->askedFields(), QStringList({"cpf", "razao_social"}));
    ASSERT_NE(dialog->field("razao_social"), nullptr);
    ASSERT_NE(dialog->field("cpf"), nullptr);
    for (const char *other : {"cnpj", "telefone_empresa", "inscricao_estadual", "data_abertura", "nome", "email"})
        EXPECT_EQ(dialog->field(other), nullptr) << other;
    EXPECT_EQ(dialog->frontTile(), nullptr);
    // The form puts "razao_social" above "cpf", the reverse of the list order, so the layout
    // follows the form and not the list.
    EXPECT_LT(dialog->field("razao_social")->mapTo(dialog, QPoint()).y(), dialog->field("cpf")->mapTo(dialog, QPoint()).y());
    EXPECT_EQ(dialog->text("razao_social")->text(), "Transportes Araucária Ltda");
    EXPECT_EQ(dialog->text("cpf")->text(), "529.982.247-25");
    snapshot(window.get(), "incomplete_data_dialog_two_fields");

    // With both fields cleared, the first failing check names the CPF, since "cpf" leads the
    // rejected list even though it sits lower on the form.
    dialog->text("razao_social")->clear();
    dialog->text("cpf")->clear();
    EXPECT_FALSE(send(dialog));
    EXPECT_EQ(toastText(host), "Preencha o CPF do responsável pela empresa");
    ASSERT_TRUE(waitUntil([&] { return dialog->focus("cpf")->hasFocus(); }));
    // The stored company is still flagged incomplete because nothing was written.
    EXPECT_TRUE(storedCompany().situacaoCadastral.dadosIncompletos.situacao);
}

TEST_F(CompanyStatusDialogsTest, CorrectedDataReachTheCompanyAndPutItUnderReview) {
    seedWorkspace(askingFor({{"data_abertura", ""}, {"razao_social", ""}, {"cnpj", ""}}));
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    ASSERT_NE(dialog, nullptr);
    // The stored opening date is shown as day/month/year before any edit.
    EXPECT_EQ(dialog->text("data_abertura")->text(), "15/03/2010");
    dialog->text("razao_social")->setText("Araucária Cargas S.A.");
    dialog->text("data_abertura")->setText("21/07/2015");
    // Sending may delete the dialog, so it is watched through a `QPointer` rather than the raw
    // pointer.
    const QPointer<CompanyIncompleteDataDialog> guard(dialog);
    EXPECT_TRUE(send(dialog));

    EXPECT_EQ(toastText(host), "Dados enviados para análise!");
    // Passes whether the dialog was deleted or only had its layer closed.
    EXPECT_TRUE(guard.isNull() || !design::LayerHandle::containing(guard).isOpen());
    EXPECT_NE(topLayerOf<CompanyInAnalisysDialog>(), nullptr);
    const CompanyModel stored = storedCompany();
    EXPECT_EQ(stored.razaoSocial, "Araucária Cargas S.A.");
    // The stored timestamp is turned to local time before its date is taken, matching the date
    // typed in the form.
    EXPECT_EQ(stored.dataAbertura.toLocalTime().date(), QDate(2015, 7, 21));
    // The CNPJ was asked for but not edited, so the stored value is unchanged.
    EXPECT_EQ(stored.cnpj, "11.222.333/0001-81");
    EXPECT_FALSE(stored.situacaoCadastral.dadosIncompletos.situacao);
    EXPECT_TRUE(stored.situacaoCadastral.emAnalise.situacao);
    EXPECT_TRUE(stored.situacaoCadastral.emAnalise.documentosRejeitados.isEmpty());
    snapshot(window.get(), "incomplete_data_dialog_sent");
}

TEST_F(CompanyStatusDialogsTest, WithoutAKnownPieceSendingPutsTheCompanyUnderReviewAtOnce) {
    // The only piece asked for is one the form does not know, so the dialog shows no fields.
    seedWorkspace(askingFor({{"campo_desconhecido", ""}}));
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->askedFields().isEmpty());
    snapshot(window.get(), "incomplete_data_dialog_nothing_asked");
    // With nothing to check, the send still writes and puts the company under review.
    EXPECT_TRUE(send(dialog));
    EXPECT_EQ(toastText(host), "Dados enviados para análise!");
    EXPECT_FALSE(storedCompany().situacaoCadastral.dadosIncompletos.situacao);
    EXPECT_NE(topLayerOf<CompanyInAnalisysDialog>(), nullptr);
}

TEST_F(CompanyStatusDialogsTest, SubtitleAndRejectedListFollowTheReviewStates) {
    struct Case {
        bool incomplete, rejected, blocked;
        QString subtitle;
    } cases[] = {
        {false, true, false, "Entre em contato com o suporte para maiores informações"},
        {false, false, true, ""},
        {false, true, true, "Entre em contato com o suporte para maiores informações"},
    };
    seedWorkspace();
    for (const Case &c : cases) {
        // Every case has `incomplete` false, so "nome" goes into the "rejeitado" list.
        seedDocument("empresas/" + kCompanyId, askingFor({{"nome", ""}}, c.incomplete, c.rejected, c.blocked).toMap());
        // Reloads the company into the controller so the next dialog reads the state just seeded.
        runTask(controller->getCompanyData(kCompanyId));
        auto *dialog = openIncomplete();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->subtitleText(), c.subtitle);
        // Rejected and blocked companies list their pieces in the "rejeitado" item.
        EXPECT_EQ(dialog->askedFields(), QStringList({"nome"}));
        EXPECT_EQ(dialog->text("nome")->text(), "Ana Souza");
        // Each case closes its dialog before the next case opens one, so only one incomplete-data
        // dialog is ever on screen.
        design::LayerHandle::containing(dialog).close();
        settle();
    }
}

TEST_F(CompanyStatusDialogsTest, ABlockedCompanyGetsThePiecesItsBlockListsAndOnlyTheAskedSide) {
    CompanyModel company = askingFor({}, false, false, true);
    // The blocked company's own list asks for only the back of the document and the phone.
    company.situacaoCadastral.bloqueado.documentosRejeitados = {{"documento_verso", ""}, {"telefone_empresa", ""}};
    seedWorkspace(company);
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    ASSERT_NE(dialog, nullptr);
    // The list order is kept here, back before phone.
    EXPECT_EQ(dialog->askedFields(), QStringList({"documento_verso", "telefone_empresa"}));
    ASSERT_NE(dialog->field("telefone_empresa"), nullptr);
    EXPECT_EQ(dialog->frontTile(), nullptr) << "the front was not asked for";
    ASSERT_NE(dialog->backTile(), nullptr);
    snapshot(window.get(), "incomplete_data_dialog_blocked");

    // Like the under-review dialog, it can be left by signing out.
    EXPECT_EQ(dialog->exitButton()->inputs().label, "Sair");
    const design::LayerHandle layer = design::LayerHandle::containing(dialog);
    dialog->exitButton()->click();
    settle();
    EXPECT_FALSE(layer.isOpen());
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(CompanyStatusDialogsTest, DocumentsAndEmailFollowTheSignUpRulesAndTheCnpjStaysTheCompanys) {
    struct Case {
        const char *piece;
        QString value;
        QString text;
    } cases[] = {
        {"cnpj", "11.222.333/0001-80", "CNPJ vazio ou inválido"},
        {"cnpj", "04.252.011/0001-10", CompanyIncompleteDataDialog::cnpjChangeRefusedText()},
        {"cpf", "529.982.247-24", "CPF vazio ou inválido"},
        {"email", "ana@", "E-mail vazio ou inválido"},
    };
    // All three pieces are asked for, so each case changes one field while the rest keep their
    // stored values.
    seedWorkspace(askingFor({{"email", ""}, {"cpf", ""}, {"cnpj", ""}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case opens a new dialog, so a value typed in an earlier case does not carry over.
        CompanyIncompleteDataDialog *dialog = openIncomplete();
        ASSERT_NE(dialog, nullptr);
        dialog->text(c.piece)->setText(c.value);
        EXPECT_FALSE(send(dialog));
        EXPECT_EQ(toastText(host), c.text);
        ASSERT_TRUE(waitUntil([&] { return dialog->focus(c.piece)->hasFocus(); }));
        EXPECT_TRUE(storedCompany().situacaoCadastral.dadosIncompletos.situacao) << "nothing sent";
        design::LayerHandle::containing(dialog).close();
        settle();
    }
    // The stored CNPJ in any mask passes.
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    // The stored CNPJ typed without its mask passes, and the stored value keeps its mask.
    dialog->text("cnpj")->setText("11222333000181");
    EXPECT_TRUE(send(dialog));
    EXPECT_EQ(toastText(host), "Dados enviados para análise!");
    EXPECT_EQ(storedCompany().cnpj, "11.222.333/0001-81");
}

TEST_F(CompanyStatusDialogsTest, PicturesUpTo148000BytesAfterCompressionAreTaken) {
    seedWorkspace(askingFor({{"documento_verso", ""}, {"documento_frente", ""}}));
    int compressedSize = 0;
    CompanyIncompleteDataDialog::Inputs inputs;
    // Every pick returns 500000 bytes; the size that counts is the one the compressor returns.
    inputs.pickImage = [] { return picked(QByteArray(500000, 'p')); };
    // The captured size is read at each call, so changing `compressedSize` before a pick sets what
    // that pick yields.
    inputs.compress = [&compressedSize](QByteArray) { return compressedTo(compressedSize); };
    CompanyIncompleteDataDialog *dialog = openIncomplete(inputs);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->frontTile(), nullptr);
    ASSERT_NE(dialog->backTile(), nullptr);
    EXPECT_EQ(dialog->frontPicture().size(), 3000);  // the stored front
    EXPECT_TRUE(dialog->backPicture().isEmpty());

    // The back is checked first: the rejected list names it first.
    EXPECT_FALSE(send(dialog));
    EXPECT_EQ(toastText(host), "Adicione o verso do documento do responsável");

    compressedSize = 148000;
    runTask(dialog->pickPicture(false));
    // Exactly 148000 bytes is the largest size taken.
    EXPECT_EQ(dialog->backPicture().size(), 148000);

    compressedSize = 148001;
    runTask(dialog->pickPicture(true));
    // One byte over the limit is refused, and the front's stored picture is gone too.
    EXPECT_TRUE(dialog->frontPicture().isEmpty());
    EXPECT_EQ(toastText(host), "A imagem após convertida deve ter no máximo 148 KB.\nTamanho atual: 148001");

    compressedSize = -1;
    runTask(dialog->pickPicture(false));
    EXPECT_TRUE(dialog->backPicture().isEmpty());
    EXPECT_EQ(toastText(host), "Erro ao converter imagem.");
    // Only the incomplete-data dialog is left as a layer.
    EXPECT_EQ(host->layerCount(), 1);  // the loading dialogs closed themselves

    compressedSize = 90000;
    runTask(dialog->pickPicture(true));
    runTask(dialog->pickPicture(false));
    snapshot(window.get(), "incomplete_data_dialog_pictures");
    EXPECT_TRUE(send(dialog));
    EXPECT_EQ(toastText(host), "Dados enviados para análise!");
    // The sent front is the 90000-byte picture picked last.
    EXPECT_EQ(storedCompany().responsavel.documentoFrente.size(), 90000);
}

TEST_F(CompanyStatusDialogsTest, AFailedWriteKeepsTheDialogAndSaysSo) {
    seedWorkspace(askingFor({{"razao_social", ""}}));
    CompanyIncompleteDataDialog *dialog = openIncomplete();
    ASSERT_NE(dialog, nullptr);
    dialog->text("razao_social")->setText("Outra Razão");
    // Both write calls answer 503, so neither way of saving succeeds.
    sandbox().injectFault(sandbox::Fault{"firestore.patch", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
    // True because requests were made, even though they failed.
    EXPECT_TRUE(send(dialog));
    EXPECT_EQ(toastText(host), "Não foi possível enviar os dados para análise. Tente novamente.");
    EXPECT_TRUE(design::LayerHandle::containing(dialog).isOpen());
    EXPECT_EQ(topLayerOf<CompanyInAnalisysDialog>(), nullptr);
    // The typed value survives the failure, so the user can send it again.
    EXPECT_EQ(dialog->text("razao_social")->text(), "Outra Razão");
}
