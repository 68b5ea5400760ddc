// The drivers' application as the sandbox plays it: each step writes what the
// program's readers accept and expect, and a step out of order is refused
// without writing anything.

#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "sandbox/payments/payment_orders.h"

#include "peers_fixture.h"

using namespace core;
using namespace peers_tests;

namespace {

using DriversAppTest = PeersTest;

QList<NotificationModel> notificationsAbout(PeersTest &t, const QList<Document> &docs, const QString &object) {
    QList<NotificationModel> out;
    for (const Document &d : docs) {
        const NotificationModel n = NotificationModel::fromDocument(d);
        if (n.idObjetoGeradorNotificacao == object) out.append(n);
    }
    return out;
}

// Registers an unapproved driver, checks that its document reads back and that the payment service
// knows its recipient, then switches approval on and off.
TEST_F(DriversAppTest, RegisteredDriverReadsWithEveryCheckedKey) {
    // The new driver's id comes back under "driver"; "approved" sent as the text "false" leaves
    // aprovado unset.
    const Json r = act("driver-register", {{"nome", "Teresa Nunes"}, {"approved", "false"}});
    const QString id = QString::fromStdString(r["driver"].get<std::string>());
    const DriverModel d = DriverModel::fromDocument(read("motoristas/" + id));
    EXPECT_EQ(d.nome, "Teresa Nunes");
    EXPECT_EQ(d.cpf.size(), 14); // formatted: a valid 11-digit CPF
    EXPECT_FALSE(d.status.aprovado.situacao);
    EXPECT_FALSE(d.firebaseMessagingToken.isEmpty());
    EXPECT_TRUE(sandbox::payments::isKnownRecipient(services(), d.dadosRecebedor.id));
    // These keys are checked on the raw document, because only their presence is asserted, not a
    // parsed value.
    for (const char *key : {"data_nascimento", "cnh", "inscricao_municipal", "rntrc", "termos_de_uso", "imagem_cnh"})
        EXPECT_TRUE(read("motoristas/" + id).contains(key)) << key;

    // An unapproved driver can't show interest, so the action answers 409.
    EXPECT_EQ(refusal("driver-interest", {{"driver", s(id)}, {"freight", s(freightAt("publicado"))}}), 409);
    act("driver-approve", {{"driver", s(id)}});
    EXPECT_TRUE(DriverModel::fromDocument(read("motoristas/" + id)).status.aprovado.situacao);
    act("driver-unapprove", {{"driver", s(id)}});
    EXPECT_FALSE(DriverModel::fromDocument(read("motoristas/" + id)).status.aprovado.situacao);
    // An id already taken is refused rather than overwritten.
    EXPECT_EQ(refusal("driver-register", {{"id", s(id)}}), 409);
}

// Follows one newly published freight through every driver step, with the company's steps in
// between, and checks what each driver step writes.
TEST_F(DriversAppTest, FreightFromInterestToDeliveryReport) {
    const QString freight = sandbox::demo::publishFreight(services(), world.companyId);
    // Driver index 4 of the demo world is used; a second driver, index 5, appears later as the one
    // who is not linked.
    const QString driver = world.driverIds.at(4);
    const QString path = "fretes/" + freight;
    const Json f = {{"freight", s(freight)}};

    const qint64 viewsBefore = FreightModel::fromDocument(read(path)).visualizacoes;
    act("driver-interest", {{"driver", s(driver)}, {"freight", s(freight)}});
    FreightModel read1 = FreightModel::fromDocument(read(path));
    EXPECT_EQ(read1.motoristasInteressados, QStringList{driver});
    // Each interest counts as one view, so the count rises by exactly one.
    EXPECT_EQ(read1.visualizacoes, viewsBefore + 1);
    EXPECT_TRUE(DriverModel::fromDocument(read("motoristas/" + driver)).fretesEmAnalise.contains(freight));
    // A second interest from the same driver is a duplicate and is refused.
    EXPECT_EQ(refusal("driver-interest", {{"driver", s(driver)}, {"freight", s(freight)}}), 409);

    // Nothing after the interest until the company links the driver.
    const qint64 before = updateTime(path);
    // Every later driver step is refused while the driver is only interested; the unchanged update
    // time shows no refusal wrote anything.
    for (const char *step : {"driver-confirm", "driver-arrive", "driver-report-pickup", "driver-report-delivery"})
        EXPECT_EQ(refusal(step, f), 409) << step;
    EXPECT_EQ(updateTime(path), before);

    companyLinks(freight, driver, DriverModel::fromDocument(read("motoristas/" + driver)).nome);
    // Only the linked driver may confirm; driver index 5 gets 409.
    EXPECT_EQ(refusal("driver-confirm", {{"freight", s(freight)}, {"driver", s(world.driverIds.at(5))}}), 409);
    // Arriving requires the confirmation first.
    EXPECT_EQ(refusal("driver-arrive", f), 409);
    act("driver-confirm", f);
    FreightStatusModel st = FreightModel::fromDocument(read(path)).statusFrete;
    EXPECT_TRUE(st.motoristaConfirmado.situacao);
    EXPECT_EQ(st.motoristaConfirmado.observacao, "");

    // The pickup report requires the arrival first.
    EXPECT_EQ(refusal("driver-report-pickup", f), 409);
    act("driver-arrive", f);
    EXPECT_TRUE(FreightModel::fromDocument(read(path)).statusFrete.motoristaChegouAoArmazem.situacao);

    act("driver-report-pickup", f);
    st = FreightModel::fromDocument(read(path)).statusFrete;
    // The driver only reports the pickup: coleta_realizada stays false, carrying the driver's
    // remark, until the company sets it.
    EXPECT_FALSE(st.coletaRealizada.situacao);
    EXPECT_EQ(st.coletaRealizada.observacao, "carga_coletada_pelo_motorista");
    // A repeated report is refused, not written again.
    EXPECT_EQ(refusal("driver-report-pickup", f), 409);

    companyStep(freight, "coleta_realizada");
    // A delivery report needs more than the confirmed pickup; it is refused until the company also
    // starts the delivery.
    EXPECT_EQ(refusal("driver-report-delivery", f), 409);
    companyStep(freight, "entrega_iniciada");
    // The size is passed explicitly rather than found by scanning for a terminator, and the bytes
    // travel base64-encoded; fotoCanhoto must come back byte for byte.
    const QByteArray photo("\x89PNG\r\n\x1a\n-canhoto", 17);
    act("driver-report-delivery", {{"freight", s(freight)}, {"photo", photo.toBase64().toStdString()}});
    const FreightModel delivered = FreightModel::fromDocument(read(path));
    // As with the pickup, the driver's delivery report leaves entregaRealizada false and only sets
    // the remark.
    EXPECT_FALSE(delivered.statusFrete.entregaRealizada.situacao);
    EXPECT_EQ(delivered.statusFrete.entregaRealizada.observacao, "carga_entregue_pelo_motorista");
    EXPECT_EQ(delivered.fotoCanhoto, photo);
    EXPECT_EQ(delivered.statusFrete.coletaRealizada.situacao, true); // the company's step stays
    EXPECT_EQ(refusal("driver-report-delivery", f), 409);

    // The company heard of each step; the peers never touched the driver's copy.
    const auto notes = notificationsAbout(*this, readAll("empresas/" + world.companyId, "notificacoes"), freight);
    // Five driver steps succeeded on this freight (interest, confirm, arrive, pickup report,
    // delivery report), one notification each.
    EXPECT_EQ(notes.size(), 5);
    for (const NotificationModel &n : notes) {
        EXPECT_EQ(n.tipo, "frete");
        EXPECT_EQ(n.enviadoPor, driver);
        EXPECT_EQ(n.enviadoPara, world.companyId);
        EXPECT_FALSE(n.visualizado);
    }
    EXPECT_FALSE(sandbox::firestore::getDocument(services(), "motoristas/" + driver + "/fretes_em_andamento/" + freight));
}

// Each stage of the demo world allows exactly one driver step.
TEST_F(DriversAppTest, EachStageAllowsOnlyItsNextStep) {
    // Each entry pairs a demo stage with the single driver step it allows, or nullptr where all
    // four steps are refused.
    const std::pair<const char *, const char *> allowed[] = {
        {"publicado", nullptr},
        {"interesse", nullptr},
        {"vinculado", "driver-confirm"},
        {"motorista_confirmado", "driver-arrive"},
        {"motorista_chegou_ao_armazem", "driver-report-pickup"},
        {"coleta_informada", nullptr},
        {"coleta_realizada", nullptr},
        {"pagamento_realizado", nullptr},
        {"entrega_iniciada", "driver-report-delivery"},
        {"entrega_informada", nullptr},
        {"entrega_realizada", nullptr},
        {"finalizado", nullptr},
    };
    for (const auto &[stage, next] : allowed) {
        const Json f = {{"freight", s(freightAt(stage))}};
        for (const char *step : {"driver-confirm", "driver-arrive", "driver-report-pickup", "driver-report-delivery"}) {
            // The allowed step is skipped here and tried after the loop, so every refusal is
            // checked against the untouched stage document.
            if (next && QByteArray(step) == next) continue;
            EXPECT_EQ(refusal(step, f), 409) << stage << " " << step;
        }
        // refusal returns 0 only when the action ran without throwing, so this line also performs
        // the allowed step.
        if (next) { EXPECT_EQ(refusal(next, f), 0) << stage << " " << next; }
        // Reading the freight again throws, and fails the test, if anything this stage's steps
        // wrote is unreadable to the freight reader.
        FreightModel::fromDocument(read("fretes/" + freightAt(stage)));
    }
    // An unknown freight id gets 404, while a body without the "freight" key gets 400.
    EXPECT_EQ(refusal("driver-confirm", {{"freight", "nao-existe"}}), 404);
    EXPECT_EQ(refusal("driver-confirm", {{"frete", "x"}}), 400);
}

TEST_F(DriversAppTest, ChatStartReplyAndRead) {
    const QString driver = world.driverIds.at(3);
    // The new chat's id comes back under "chat".
    const QString chatId = QString::fromStdString(
        act("driver-start-chat", {{"driver", s(driver)}, {"company", s(world.companyId)}})["chat"].get<std::string>());
    const ChatModel chat = ChatModel::fromDocument(read("chats/" + chatId));
    EXPECT_EQ(chat.idMotorista, driver);
    EXPECT_EQ(chat.idEmpresa, world.companyId);
    EXPECT_FALSE(chat.imagemPerfilEmpresa.isEmpty());
    // A second chat for the same driver and company is refused.
    EXPECT_EQ(refusal("driver-start-chat", {{"driver", s(driver)}, {"company", s(world.companyId)}}), 409);

    // A company message, as the program writes one.
    sandbox::peers::createDocument(
        services(), "chats/" + chatId + "/mensagens/m-empresa",
        Json{{"empresa", wire::map({{"id", wire::text(world.userId)}, {"nome", wire::text("Beatriz")}, {"firebase_messaging_token", wire::text("")}})},
             {"motorista", wire::map({{"id", wire::text(driver)}, {"nome", wire::text(chat.nomeMotorista)}, {"firebase_messaging_token", wire::text(chat.driverFirebaseMessagingToken)}})},
             {"imagem", wire::null()},
             {"mensagem", wire::text("Bom dia!")},
             {"enviado_em", wire::timestamp(services().nowMicros())},
             {"visualizado", wire::boolean(false)},
             {"enviado", wire::boolean(true)},
             {"mensagem_enviada_pela_empresa", wire::boolean(true)}});

    // The reply's message id comes back under "message".
    const QString messageId = QString::fromStdString(
        act("driver-reply", {{"chat", s(chatId)}, {"text", "Bom dia, tudo certo."}})["message"].get<std::string>());
    const MessageModel reply = MessageModel::fromDocument(read("chats/" + chatId + "/mensagens/" + messageId));
    EXPECT_FALSE(reply.mensagemEnviadaPelaEmpresa);
    EXPECT_FALSE(reply.visualizado);
    EXPECT_EQ(reply.mensagem, "Bom dia, tudo certo.");
    EXPECT_FALSE(reply.imagem.has_value());
    // Confirms the reply is stored under the chat's mensagens collection with the same two sides
    // as the company message.
    EXPECT_EQ(reply.empresa.id, world.userId); // the company side is who wrote to the driver
    EXPECT_EQ(reply.motorista.id, driver);
    // The chat's last-message time is moved to at least the reply's send time.
    EXPECT_GE(ChatModel::fromDocument(read("chats/" + chatId)).ultimaMensagemEnviadaEm, reply.enviadoEm);

    // Exactly one notification, of type mensagem, tells the company of the reply.
    const auto notes = notificationsAbout(*this, readAll("empresas/" + world.companyId, "notificacoes"), chatId);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().tipo, "mensagem");
    EXPECT_EQ(notes.first().enviadoPor, driver);

    // Reading marks only the company's unread message, not the driver's own reply, so the count is
    // 1; nothing is left for the second call, which gives 0.
    EXPECT_EQ(act("driver-read-chat", {{"chat", s(chatId)}})["marked"], 1);
    EXPECT_TRUE(MessageModel::fromDocument(read("chats/" + chatId + "/mensagens/m-empresa")).visualizado);
    EXPECT_FALSE(MessageModel::fromDocument(read("chats/" + chatId + "/mensagens/" + messageId)).visualizado);
    EXPECT_EQ(act("driver-read-chat", {{"chat", s(chatId)}})["marked"], 0);
}

TEST_F(DriversAppTest, ComplaintAndCompanyRating) {
    const QString freight = freightAt("finalizado");
    const QString id = QString::fromStdString(
        act("driver-complaint", {{"freight", s(freight)}, {"motivo", "Atraso"}, {"descricao", "Demora na liberação."}})["complaint"]
            .get<std::string>());
    // Complaints are read from the administrativo/drovana/reclamacoes collection by the id that
    // driver-complaint returns.
    const ComplaintModel c = ComplaintModel::fromDocument(read("administrativo/drovana/reclamacoes/" + id));
    EXPECT_TRUE(c.abertoPeloMotorista);
    EXPECT_EQ(c.idFrete, freight);
    // The complaint's driver is taken from the freight's responsible driver, not from the request.
    EXPECT_EQ(c.idMotorista, FreightModel::fromDocument(read("fretes/" + freight)).idMotoristaResponsavel);
    EXPECT_EQ(c.motivo, "Atraso");
    EXPECT_TRUE(c.status.novo.situacao);
    EXPECT_FALSE(c.status.emAnalise.situacao);
    // A second complaint with the same reason on the same freight is 409, while the reason Roubo
    // is rejected as bad input with 400.
    EXPECT_EQ(refusal("driver-complaint", {{"freight", s(freight)}, {"motivo", "Atraso"}}), 409);
    EXPECT_EQ(refusal("driver-complaint", {{"freight", s(freight)}, {"motivo", "Roubo"}}), 400);
    EXPECT_EQ(refusal("driver-complaint", {{"freight", s(freightAt("publicado"))}}), 409); // no linked driver

    // Review moves the complaint into analysis with the given remark; reviewing it again is
    // refused.
    act("review-complaint", {{"complaint", s(id)}, {"remark", "Em apuração"}});
    const ComplaintModel reviewed = ComplaintModel::fromDocument(read("administrativo/drovana/reclamacoes/" + id));
    EXPECT_TRUE(reviewed.status.emAnalise.situacao);
    EXPECT_EQ(reviewed.status.emAnalise.observacao, "Em apuração");
    EXPECT_EQ(refusal("review-complaint", {{"complaint", s(id)}}), 409);

    const Json rating = act("driver-rate-company", {{"driver", s(world.driverIds.at(5))}, {"company", s(world.companyId)}, {"ratings", "3.5"}});
    const Document r = read("empresas/" + world.companyId + "/avaliacoes/" + QString::fromStdString(rating["rating"].get<std::string>()));
    // The rating sent as the text "3.5" is stored as a number.
    EXPECT_EQ(r["ratings"], platform::firestore::Value(3.5));
    // A rating of 9 is rejected with 400.
    EXPECT_EQ(refusal("driver-rate-company", {{"driver", s(world.driverIds.at(5))}, {"company", s(world.companyId)}, {"ratings", 9}}), 400);
}

} // namespace
