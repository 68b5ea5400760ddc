// What the drivers' mobile application writes: the driver's own record, a
// driver's interest and steps on a freight, chat replies, complaints and the
// driver's rating of a company.
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/freight_steps.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/peers/peer_records.h"
#include "sandbox/server/services.h"

namespace sandbox::peers {

namespace {

// These are the only values openComplaint accepts for "motivo", compared exactly. Any other text
// is refused, with this list joined by commas in the message.
const QStringList kComplaintReasons = {QStringLiteral("Atraso"),   QStringLiteral("Pagamento"),
                                       QStringLiteral("Coleta"),   QStringLiteral("Entrega"),
                                       QStringLiteral("Problemas técnicos"), QStringLiteral("Outro")};

// A driver's stored document from "motoristas/<id>" with the id, name and path the actions here
// need, filled in by loadDriver.
struct DriverView {
    firestore::StoredDocument doc;
    QString id;
    QString nome;
    QString path;
};

// Requires the document to exist under the "Driver" label; nome is read from the stored fields.
DriverView loadDriver(Services &s, const QString &id) {
    DriverView d;
    d.id = id;
    d.path = QStringLiteral("motoristas/") + id;
    d.doc = requireDocument(s, d.path, QStringLiteral("Driver"));
    d.nome = textAt(d.doc.fields, QStringLiteral("nome"));
    return d;
}

// The linked driver of a freight, checked against the one named, if any.
DriverView linkedDriver(Services &s, const FreightView &f, const Json &args) {
    // Refuses before looking at the arguments, so a freight without id_motorista_responsavel fails
    // even when a driver is named.
    if (f.driverId.isEmpty()) refuse(QStringLiteral("Freight %1 has no linked driver.").arg(f.id));
    // An absent or empty "driver" skips the check. Either way the driver loaded is the freight's
    // linked one.
    const QString named = argText(args, "driver", QString());
    if (!named.isEmpty() && named != f.driverId)
        refuse(QStringLiteral("Driver %1 is not the one linked to freight %2.").arg(named, f.id));
    return loadDriver(s, f.driverId);
}

// The reply shared by the step actions: the freight id and the step key that was written.
Json stepResult(const FreightView &f, const char *step) {
    return {{"freight", f.id.toStdString()}, {"step", step}};
}

Json registerDriver(Services &s, const Json &args) {
    // Starts from the count of stored drivers as the sample index and moves on to the next index
    // while the sample's id is already taken, e.g. with 3 drivers it tries sampleDriver(3), then
    // 4, and so on.
    int n = int(firestore::listCollection(s, QString(), QStringLiteral("motoristas")).size());
    DriverProfile p = sampleDriver(n);
    while (firestore::getDocument(s, QStringLiteral("motoristas/") + p.id)) p = sampleDriver(++n);
    // Arguments override the sample only after the free-id search, so a given "id" replaces the
    // free one without that check.
    p.id = argText(args, "id", p.id);
    p.nome = argText(args, "nome", p.nome);
    p.email = argText(args, "email", p.email);
    // The driver is approved unless "approved" is false; argBool also accepts strings such as
    // "nao".
    p.approved = argBool(args, "approved", true);
    // The recipient id is "rp_" followed by the id with every '-' removed, cut to 16 characters,
    // e.g. id "ab-cd" gives "rp_abcd".
    p.recipientId = QStringLiteral("rp_") + QString(p.id).remove(QLatin1Char('-')).left(16);
    createDocument(s, QStringLiteral("motoristas/") + p.id, driverFields(p, s.nowMicros()));
    // The payment recipient is registered after the driver document is created, under the same
    // recipientId stored in it.
    payments::registerRecipient(s, p.recipientId, p.nome);
    return {{"driver", p.id.toStdString()}, {"recipient_id", p.recipientId.toStdString()}};
}

Json setApproval(Services &s, const Json &args, bool approved) {
    const DriverView d = loadDriver(s, argText(args, "driver"));
    const qint64 now = s.nowMicros();
    // Every entry of one call shares a single timestamp and has an empty remark.
    QList<std::pair<QString, Json>> changes{{QStringLiteral("status.aprovado"), reviewItem(approved, now, QString())}};
    // Approving also writes false to the four other review states. Unapproving writes only
    // status.aprovado, so the other states keep their values.
    if (approved)
        for (const char *k : {"em_analise", "rejeitado", "bloqueado", "dados_incompletos"})
            changes.append({QStringLiteral("status.") + QLatin1String(k), reviewItem(false, now, QString())});
    updatePaths(s, d.path, changes);
    return {{"driver", d.id.toStdString()}, {"approved", approved}};
}

Json showInterest(Services &s, const Json &args) {
    const DriverView d = loadDriver(s, argText(args, "driver"));
    const FreightView f = loadFreight(s, argText(args, "freight"));
    // The checks run in this order: the driver is approved, the freight is published, the freight
    // is not yet linked, and the driver has not already asked.
    if (!boolAt(d.doc.fields, QStringLiteral("status.aprovado.situacao")))
        refuse(QStringLiteral("Driver %1 is not approved.").arg(d.id));
    if (!f.done("publicado")) refuse(QStringLiteral("Freight %1 is not published.").arg(f.id));
    if (f.done("vinculado")) refuse(QStringLiteral("Freight %1 already has a linked driver.").arg(f.id));
    // A repeated id is refused, so each driver appears once. The views counter is incremented by
    // one from the value read at load.
    QStringList interested = textListAt(f.doc.fields, QStringLiteral("motoristas_interessados"));
    if (interested.contains(d.id)) refuse(QStringLiteral("Driver %1 already asked for freight %2.").arg(d.id, f.id));
    interested.append(d.id);
    updatePaths(s, f.path,
                {{QStringLiteral("motoristas_interessados"), wire::textList(interested)},
                 {QStringLiteral("visualizacoes"), wire::integer(integerAt(f.doc.fields, QStringLiteral("visualizacoes")) + 1)}});
    // The driver's own list is appended only when the freight is missing from it, so the two lists
    // are kept independently.
    QStringList asked = textListAt(d.doc.fields, QStringLiteral("fretes_em_analise"));
    if (!asked.contains(f.id)) asked.append(f.id);
    updatePaths(s, d.path, {{QStringLiteral("fretes_em_analise"), wire::textList(asked)}});
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" demonstrou interesse no frete ") + f.protocolo, d.id, f.id);
    // "interested" is the count after adding, e.g. 2 when one driver had asked before.
    return {{"freight", f.id.toStdString()}, {"driver", d.id.toStdString()}, {"interested", int(interested.size())}};
}

Json confirm(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    // The vinculado step is checked before the linked driver is loaded; confirming is allowed once
    // only.
    if (!f.done("vinculado")) refuse(QStringLiteral("Freight %1 is not linked to a driver yet.").arg(f.id));
    const DriverView d = linkedDriver(s, f, args);
    if (f.done("motorista_confirmado")) refuse(QStringLiteral("Freight %1 is already confirmed.").arg(f.id));
    writeStep(s, f, "motorista_confirmado", true, QString());
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" confirmou o frete ") + f.protocolo, d.id, f.id);
    return stepResult(f, "motorista_confirmado");
}

Json arrive(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    // Here the linked driver is resolved before the step checks, so a freight with no driver is
    // refused first.
    const DriverView d = linkedDriver(s, f, args);
    // Arriving needs a confirmed freight and is accepted once.
    if (!f.done("motorista_confirmado")) refuse(QStringLiteral("The driver has not confirmed freight %1.").arg(f.id));
    if (f.done("motorista_chegou_ao_armazem")) refuse(QStringLiteral("The driver already arrived for freight %1.").arg(f.id));
    writeStep(s, f, "motorista_chegou_ao_armazem", true, QString());
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" chegou ao galpão ") + textAt(f.doc.fields, QStringLiteral("nome_galpao_partida"))
                      + QStringLiteral(" para o frete ") + f.protocolo,
                  d.id, f.id);
    return stepResult(f, "motorista_chegou_ao_armazem");
}

Json reportPickup(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    const DriverView d = linkedDriver(s, f, args);
    // Pickup needs the arrival step to be done.
    if (!f.done("motorista_chegou_ao_armazem"))
        refuse(QStringLiteral("The driver has not arrived at the warehouse for freight %1.").arg(f.id));
    // The driver writes the step as not done, with a remark. A repeat is therefore recognised by
    // that remark, and a step already marked done is refused as well.
    if (f.done("coleta_realizada") || f.remark("coleta_realizada") == QLatin1String("carga_coletada_pelo_motorista"))
        refuse(QStringLiteral("The pickup of freight %1 is already reported.").arg(f.id));
    writeStep(s, f, "coleta_realizada", false, QStringLiteral("carga_coletada_pelo_motorista"));
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" informou a coleta da carga do frete ") + f.protocolo, d.id, f.id);
    return stepResult(f, "coleta_realizada");
}

Json reportDelivery(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    const DriverView d = linkedDriver(s, f, args);
    // Delivery needs entrega_iniciada, not the pickup step, and uses the same remark-based repeat
    // check as reportPickup.
    if (!f.done("entrega_iniciada")) refuse(QStringLiteral("The delivery of freight %1 has not started.").arg(f.id));
    if (f.done("entrega_realizada") || f.remark("entrega_realizada") == QLatin1String("carga_entregue_pelo_motorista"))
        refuse(QStringLiteral("The delivery of freight %1 is already reported.").arg(f.id));
    // The photo from receiptPhoto is used unless a non-empty "photo" text is given.
    QByteArray photo = receiptPhoto(f.protocolo);
    const QString given = argText(args, "photo", QString());
    if (!given.isEmpty()) {
        // Decoding aborts on any character outside Base64, including the '?' that toLatin1 gives
        // for characters outside Latin-1. An empty result is refused too.
        auto decoded = QByteArray::fromBase64Encoding(given.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) badArgument(QStringLiteral("\"photo\" must be Base64 text of a picture."));
        photo = decoded.decoded;
    }
    // The photo is stored as foto_canhoto in the same update as the step.
    writeStep(s, f, "entrega_realizada", false, QStringLiteral("carga_entregue_pelo_motorista"),
              {{QStringLiteral("foto_canhoto"), wire::image(photo)}});
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" informou a entrega da carga do frete ") + f.protocolo, d.id, f.id);
    return stepResult(f, "entrega_realizada");
}

Json startChat(Services &s, const Json &args) {
    const DriverView d = loadDriver(s, argText(args, "driver"));
    const QString companyId = argText(args, "company");
    const auto company = requireDocument(s, QStringLiteral("empresas/") + companyId, QStringLiteral("Company"));
    // Every chat is scanned, and only one chat per driver and company pair is allowed. The refusal
    // names the existing chat by the last segment of its path.
    for (const auto &c : firestore::listCollection(s, QString(), QStringLiteral("chats")))
        if (textAt(c.fields, QStringLiteral("id_motorista")) == d.id && textAt(c.fields, QStringLiteral("id_empresa")) == companyId)
            refuse(QStringLiteral("Driver %1 already has a chat with company %2: %3.")
                       .arg(d.id, companyId, c.path.section(QLatin1Char('/'), -1)));
    // The names, pictures and messaging token are copied from the two documents when the chat is
    // created.
    Json f = Json::object();
    f["id_empresa"] = wire::text(companyId);
    f["nome_empresa"] = wire::text(textAt(company.fields, QStringLiteral("razao_social")));
    f["imagem_perfil_empresa"] = wire::text(textAt(company.fields, QStringLiteral("logo_empresa")));
    f["id_motorista"] = wire::text(d.id);
    f["nome_motorista"] = wire::text(d.nome);
    f["imagem_perfil_motorista"] = wire::text(textAt(d.doc.fields, QStringLiteral("imagem_perfil")));
    f["driver_firebase_messaging_token"] = wire::text(textAt(d.doc.fields, QStringLiteral("firebase_messaging_token")));
    // The last-message time starts at the creation time, before any message exists.
    f["ultima_mensagem_enviada_em"] = wire::timestamp(s.nowMicros());
    const QString id = addDocument(s, QStringLiteral("chats"), f);
    return {{"chat", id.toStdString()}};
}

Json reply(Services &s, const Json &args) {
    const QString chatId = argText(args, "chat");
    const QString chatPath = QStringLiteral("chats/") + chatId;
    const auto chat = requireDocument(s, chatPath, QStringLiteral("Chat"));
    // This default text is sent when "text" is absent or null.
    const QString text = argText(args, "text", QStringLiteral("Olá! Recebi sua mensagem, já estou verificando."));
    const QString companyId = textAt(chat.fields, QStringLiteral("id_empresa"));
    // The driver is taken from the chat, not from the arguments, so the chat must name an existing
    // driver.
    const DriverView d = loadDriver(s, textAt(chat.fields, QStringLiteral("id_motorista")));
    // The company side of a driver's message is the author of the company's
    // latest message, or the company itself in a chat without one.
    Json companyAuthor = wire::map({{"id", wire::text(companyId)},
                                    {"nome", wire::text(textAt(chat.fields, QStringLiteral("nome_empresa")))},
                                    {"firebase_messaging_token", wire::text({})}});
    // Starting at -1, the latest company message with an "empresa" map wins. On equal times the
    // first one listed is kept, and messages without such a map are ignored.
    qint64 latest = -1;
    for (const auto &m : firestore::listCollection(s, chatPath, QStringLiteral("mensagens"))) {
        if (!boolAt(m.fields, QStringLiteral("mensagem_enviada_pela_empresa"))) continue;
        const Json *author = field(m.fields, QStringLiteral("empresa"));
        if (author && author->contains("mapValue") && m.createMicros > latest) {
            latest = m.createMicros;
            companyAuthor = *author;
        }
    }
    const qint64 now = s.nowMicros();
    Json f = Json::object();
    f["empresa"] = companyAuthor;
    f["motorista"] = wire::map({{"id", wire::text(d.id)},
                                {"nome", wire::text(d.nome)},
                                {"firebase_messaging_token", wire::text(textAt(d.doc.fields, QStringLiteral("firebase_messaging_token")))}});
    f["imagem"] = wire::null();
    f["mensagem"] = wire::text(text);
    f["enviado_em"] = wire::timestamp(now);
    f["visualizado"] = wire::boolean(false);
    f["enviado"] = wire::boolean(true);
    // Marked as the driver's own message, so readChat and the author search above both skip it.
    f["mensagem_enviada_pela_empresa"] = wire::boolean(false);
    const QString messageId = addDocument(s, chatPath + QStringLiteral("/mensagens"), f);
    updatePaths(s, chatPath, {{QStringLiteral("ultima_mensagem_enviada_em"), wire::timestamp(s.nowMicros())}});
    // For chat messages the notification carries the chat id where freight actions pass the
    // freight id.
    notifyCompany(s, companyId, QStringLiteral("mensagem"), QStringLiteral("Nova mensagem de ") + d.nome, d.id, chatId);
    return {{"chat", chatId.toStdString()}, {"message", messageId.toStdString()}};
}

Json readChat(Services &s, const Json &args) {
    const QString chatPath = QStringLiteral("chats/") + argText(args, "chat");
    requireDocument(s, chatPath, QStringLiteral("Chat"));
    int marked = 0;
    // Only company messages not yet read are updated, one update each. The reply counts them and
    // is 0 when there are none.
    for (const auto &m : firestore::listCollection(s, chatPath, QStringLiteral("mensagens"))) {
        if (!boolAt(m.fields, QStringLiteral("mensagem_enviada_pela_empresa")) || boolAt(m.fields, QStringLiteral("visualizado")))
            continue;
        updatePaths(s, m.path, {{QStringLiteral("visualizado"), wire::boolean(true)}});
        ++marked;
    }
    return {{"marked", marked}};
}

Json openComplaint(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    const DriverView d = linkedDriver(s, f, args);
    // Defaults to "Pagamento" and must be one of kComplaintReasons.
    const QString reason = argText(args, "motivo", QStringLiteral("Pagamento"));
    if (!kComplaintReasons.contains(reason))
        badArgument(QStringLiteral("\"motivo\" must be one of: ") + kComplaintReasons.join(QStringLiteral(", ")));
    const QString collection = QStringLiteral("administrativo/drovana/reclamacoes");
    // A new complaint is refused only when one for the same freight and reason is not yet
    // resolved. A resolved one, or one with a different reason, allows it.
    for (const auto &c : firestore::listCollection(s, QStringLiteral("administrativo/drovana"), QStringLiteral("reclamacoes")))
        if (textAt(c.fields, QStringLiteral("id_frete")) == f.id && textAt(c.fields, QStringLiteral("motivo")) == reason
            && !boolAt(c.fields, QStringLiteral("status.resolvido.situacao")))
            refuse(QStringLiteral("Freight %1 already has an open complaint about \"%2\".").arg(f.id, reason));
    // The company document is required only after the argument and duplicate checks pass.
    const auto company = requireDocument(s, QStringLiteral("empresas/") + f.companyId, QStringLiteral("Company"));
    const qint64 now = s.nowMicros();
    // Each status entry gets the same time and an empty remark; a new complaint starts with only
    // "novo" set to true.
    const auto item = [now](bool done) {
        return wire::map({{"situacao", wire::boolean(done)}, {"atualizado_em", wire::timestamp(now)}, {"observacao", wire::text({})}});
    };
    Json c = Json::object();
    c["id_frete"] = wire::text(f.id);
    c["protocolo_frete"] = wire::text(f.protocolo);
    c["status"] = wire::map({{"novo", item(true)}, {"em_analise", item(false)}, {"resolvido", item(false)}});
    // The description is cut to its first 200 UTF-16 characters.
    c["descricao"] = wire::text(argText(args, "descricao", QStringLiteral("A empresa ainda não confirmou a entrega da carga.")).left(200));
    c["aberto_em"] = wire::timestamp(now);
    c["aberto_pelo_motorista"] = wire::boolean(true);
    c["id_motorista"] = wire::text(d.id);
    c["nome_motorista"] = wire::text(d.nome);
    c["id_empresa"] = wire::text(f.companyId);
    c["nome_empresa"] = wire::text(textAt(company.fields, QStringLiteral("razao_social")));
    c["motivo"] = wire::text(reason);
    const QString id = addDocument(s, collection, c);
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  d.nome + QStringLiteral(" abriu uma reclamação sobre o frete ") + f.protocolo, d.id, f.id);
    return {{"complaint", id.toStdString()}};
}

Json rateCompany(Services &s, const Json &args) {
    const DriverView d = loadDriver(s, argText(args, "driver"));
    const QString companyId = argText(args, "company");
    // The driver and the company are both required to exist. The stored rating holds only the
    // stars and the message text, while the driver id appears only in the reply.
    requireDocument(s, QStringLiteral("empresas/") + companyId, QStringLiteral("Company"));
    const double stars = argNumber(args, "ratings", 5.0);
    // The range is inclusive, so 0 and 5 pass. Text such as "4.5" is parsed by argNumber.
    if (stars < 0.0 || stars > 5.0) badArgument(QStringLiteral("\"ratings\" must be between 0 and 5."));
    Json f = Json::object();
    f["ratings"] = wire::number(stars);
    f["messages"] = wire::text(argText(args, "messages", QString()));
    const QString id = addDocument(s, QStringLiteral("empresas/") + companyId + QStringLiteral("/avaliacoes"), f);
    return {{"rating", id.toStdString()}, {"driver", d.id.toStdString()}};
}

} // namespace

void addDriverActions(std::vector<PeerAction> &t) {
    // Each entry holds the name, the summary, the required and optional argument keys, and the
    // function to run. runPeerAction refuses any key outside required and optional.
    const auto add = [&t](const char *name, const char *summary, QStringList required, QStringList optional,
                          std::function<Json(Services &, const Json &)> run) {
        t.push_back({QString::fromLatin1(name), QString::fromLatin1(summary), std::move(required), std::move(optional), std::move(run)});
    };
    const QString driver = QStringLiteral("driver"), freight = QStringLiteral("freight");
    add("driver-register", "register a complete driver record (approved unless approved=false)", {},
        {QStringLiteral("id"), QStringLiteral("nome"), QStringLiteral("email"), QStringLiteral("approved")}, registerDriver);
    // Approve and unapprove share setApproval with a fixed flag.
    add("driver-approve", "approve a driver", {driver}, {}, [](Services &s, const Json &a) { return setApproval(s, a, true); });
    add("driver-unapprove", "withdraw a driver's approval", {driver}, {},
        [](Services &s, const Json &a) { return setApproval(s, a, false); });
    add("driver-interest", "a driver asks for a published freight", {driver, freight}, {}, showInterest);
    // The step actions need only the freight. "driver", when given, must match the freight's
    // linked driver.
    add("driver-confirm", "the linked driver confirms the freight", {freight}, {driver}, confirm);
    add("driver-arrive", "the driver arrives at the warehouse", {freight}, {driver}, arrive);
    add("driver-report-pickup", "the driver reports the pickup", {freight}, {driver}, reportPickup);
    add("driver-report-delivery", "the driver reports the delivery with the receipt photo (photo=@FILE)", {freight},
        {driver, QStringLiteral("photo")}, reportDelivery);
    add("driver-start-chat", "a driver starts a chat with a company", {driver, QStringLiteral("company")}, {}, startChat);
    add("driver-reply", "the driver sends a message in a chat", {QStringLiteral("chat")}, {QStringLiteral("text")}, reply);
    add("driver-read-chat", "the driver reads the company's messages", {QStringLiteral("chat")}, {}, readChat);
    add("driver-complaint", "the linked driver opens a complaint about the freight", {freight},
        {driver, QStringLiteral("motivo"), QStringLiteral("descricao")}, openComplaint);
    add("driver-rate-company", "a driver rates a company", {driver, QStringLiteral("company")},
        {QStringLiteral("ratings"), QStringLiteral("messages")}, rateCompany);
}

} // namespace sandbox::peers
