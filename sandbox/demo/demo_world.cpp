/*
 * Builds a demo data set and writes its login out. seedDemoWorld creates, inside one database
 * transaction, a login account with its user and company, two warehouses, twelve drivers, one
 * freight per entry of stageNames, ratings, a complaint, a chat and notifications, and returns
 * their ids in a DemoWorld. Freights come from freightFields and reach later stages through status
 * steps set directly plus peer actions, with paid stages sent through the payment order route in
 * process. writeLoginFile stores the password and per-driver certificates owner-only, and
 * seedFirstStart chains both.
 */
#include "sandbox/demo/demo_world.h"

#include "sandbox/fiscal/pfx.h"
#include "sandbox/firestore/document_store.h"
#include "sandbox/identity/accounts.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/peers/peer_records.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <cmath>
#include <stdexcept>

namespace sandbox {

// Used only by sendPixOrder, which builds its own route table from it to post an order without a
// network round trip.
void registerPaymentRoutes(RouteTable &table);

namespace demo {

using namespace peers;

namespace {

// Times here are in microseconds, so an hour is 3,600,000,000 and kDay is 24 of them.
constexpr qint64 kHour = 3600LL * 1000000;
constexpr qint64 kDay = 24 * kHour;

// seedDemoWorld refuses to run again once an account with this address exists.
const QString kEmail = QStringLiteral("demo@drovana.example");

struct Destination {
    const char *cep;
    const char *street;
    const char *district;
};

// Ten entries, indexed by variant % 10 in freightFields, so the destinations repeat every ten
// freights.
const Destination kDestinations[] = {
    {"80020310", "Rua XV de Novembro", "Centro"},
    {"20040002", "Avenida Rio Branco", "Centro"},
    {"30130001", "Avenida Afonso Pena", "Centro"},
    {"13015002", "Avenida Francisco Glicério", "Centro"},
    {"11010151", "Rua XV de Novembro", "Centro"},
    {"90010150", "Rua dos Andradas", "Centro Histórico"},
    {"88010400", "Rua Felipe Schmidt", "Centro"},
    {"40020000", "Avenida Sete de Setembro", "Centro"},
    {"74003010", "Avenida Goiás", "Setor Central"},
    {"70040010", "Setor Bancário Sul", "Asa Sul"},
};

// Both lists have seven entries and are indexed by variant % 7, so a body and a cargo type always
// pair the same way.
const char *kCargoTypes[] = {"Carga Geral", "Granel Sólido", "Frigorificada ou Aquecida", "Conteinerizada",
                             "Neogranel", "Granel Líquido", "Perigosa (carga geral)"};
const char *kBodies[] = {"Sider", "Baú", "Graneleira", "Caçamba", "Bug (Container)", "Prancha", "Largatixa"};

// Interprets the date and time in local time and converts to microseconds since the epoch.
qint64 localMicros(const QDate &date, int hour, int minute = 0) {
    return QDateTime(date, QTime(hour, minute)).toMSecsSinceEpoch() * 1000;
}

// Draws ten characters from the digits 0 to 8, drawing again until the result is not already in
// taken.
QString newProtocol(const QStringList &taken) {
    QString p;
    do p = crypto::randomText(10, QStringLiteral("012345678"));
    while (taken.contains(p));
    return p;
}

// A payment map with every text blank, closed false and expires_at set to the given time, written
// into each new freight.
Json emptyPayment(qint64 now) {
    const Json phone = wire::map({{"country_code", wire::text({})}, {"number", wire::text({})}, {"area_code", wire::text({})}});
    return wire::map(
        {{"status", wire::text({})},
         {"closed", wire::boolean(false)},
         {"metadata", wire::map({{"freight_id", wire::text({})}})},
         {"customer", wire::map({{"id", wire::text({})},
                                 {"name", wire::text({})},
                                 {"email", wire::text({})},
                                 {"code", wire::text({})},
                                 {"document", wire::text({})},
                                 {"type", wire::text({})},
                                 {"document_type", wire::text({})},
                                 {"address", wire::map({{"line_1", wire::text({})},
                                                        {"line_2", wire::text({})},
                                                        {"zip_code", wire::text({})},
                                                        {"city", wire::text({})},
                                                        {"state", wire::text({})},
                                                        {"country", wire::text({})}})},
                                 {"phones", wire::map({{"home_phone", phone}, {"mobile_phone", phone}})},
                                 {"metadata", wire::map({{"company", wire::text(QStringLiteral("Drovana"))}})}})},
         {"last_transaction", wire::map({{"id", wire::text({})},
                                         {"qr_code", wire::text({})},
                                         {"qr_code_url", wire::text({})},
                                         {"expires_at", wire::timestamp(now)},
                                         {"transaction_type", wire::text({})},
                                         {"status", wire::text({})}})},
         {"recipient_id", wire::text({})}});
}

struct Warehouse {
    QString id;
    QString nome;
    places::PostalAddress place;
    qint64 numero = 0;
};

// A published freight, every key of the freight record.
Json freightFields(Services &s, const QString &companyId, const Warehouse &from, int variant, const QString &protocol,
                   qint64 publishedAt, const QByteArray &logo) {
    // The variant picks every varying field, so the same variant always yields the same
    // destination, sizes and flags.
    const Destination &to = kDestinations[variant % 10];
    const places::PostalAddress dest = knownPlace(QString::fromLatin1(to.cep), QString::fromUtf8(to.street), QString::fromUtf8(to.district));
    // The loading window and deadline are counted in days from the local date of publication.
    const QDate day = QDateTime::fromMSecsSinceEpoch(publishedAt / 1000).date();
    // Road distance is approximated as 1.25 times the great-circle distance, rounded, plus 0.5.
    // For example, 10,000 m gives 12,500.5.
    const double metres = std::round(places::greatCircleMetres(from.place.latitude, from.place.longitude, dest.latitude, dest.longitude) * 1.25) + 0.5;
    Json status = Json::object();
    // Every one of the nine steps starts false with the publication time; only publicado is then
    // set true.
    for (const char *k : {"publicado", "vinculado", "motorista_confirmado", "motorista_chegou_ao_armazem", "coleta_realizada",
                          "pagamento_realizado", "entrega_iniciada", "entrega_realizada", "finalizado"})
        status[k] = freightStep(false, publishedAt, QString());
    status["publicado"] = freightStep(true, publishedAt, QString());
    Json f = Json::object();
    f["id"] = wire::text({});
    f["protocolo"] = wire::text(protocol);
    f["id_empresa"] = wire::text(companyId);
    f["endereco_partida"] = addressValue(from.place, from.numero);
    // The destination number is 200 + 15 × variant, and "Doca 2" is added as the complement when
    // variant % 3 == 0.
    f["endereco_destino"] = addressValue(dest, 200 + variant * 15, variant % 3 == 0 ? QStringLiteral("Doca 2") : QString());
    f["nome_galpao_partida"] = wire::text(from.nome);
    f["id_galpao_partida"] = wire::text(from.id);
    // Loading runs from midnight the day after publication to the day after that; the hours are
    // 08:00 and 17:00 on those days, and the deadline is 18:00 seven days after publication.
    f["data_inicio_carregamento"] = wire::timestamp(localMicros(day.addDays(1), 0));
    f["data_termino_carregamento"] = wire::timestamp(localMicros(day.addDays(2), 0));
    f["hora_inicio_carregamento"] = wire::timestamp(localMicros(day.addDays(1), 8));
    f["hora_termino_carregamento"] = wire::timestamp(localMicros(day.addDays(2), 17));
    f["prazo_maximo_de_entrega"] = wire::timestamp(localMicros(day.addDays(7), 18));
    f["detalhes_carga"] = wire::text(variant % 2 ? QStringLiteral("Paletizada") : QStringLiteral("Batida"));
    f["tipo_carroceria"] = wire::text(QString::fromUtf8(kBodies[variant % 7]));
    f["tipo_carga"] = wire::text(QString::fromUtf8(kCargoTypes[variant % 7]));
    // For example, variant 13 gives 8000 + 22750 % 20000 = 10750.
    f["tara"] = wire::number(8000.0 + (variant * 1750) % 20000);
    // For example, variant 3 gives 1500 + 1905 + 1.5 = 3406.5.
    f["preco_frete"] = wire::number(1500.0 + (variant * 635) % 7500 + (variant % 4) * 0.5);
    f["carga_especial"] = wire::boolean(variant % 5 == 4);
    f["criar_vinculo"] = wire::boolean(variant % 3 == 1);
    f["carga_fechada"] = wire::boolean(variant % 2 == 0);
    f["comprovante_obrigatorio"] = wire::boolean(true);
    f["status_frete"] = wire::map(status);
    f["id_motorista_responsavel"] = wire::text({});
    f["nome_motorista_responsavel"] = wire::text({});
    f["logo_empresa"] = wire::image(logo);
    f["foto_canhoto"] = wire::text({});
    f["motoristas_interessados"] = wire::textList({});
    f["visualizacoes"] = wire::integer(0);
    f["distancia_coleta_entrega"] = wire::number(metres);
    f["pagamento"] = emptyPayment(publishedAt);
    // Padded to six digits, e.g. variant 2 gives "004514".
    f["numero_nota_fiscal"] = wire::text(QStringLiteral("%1").arg(4500 + variant * 7, 6, 10, QLatin1Char('0')));
    Q_UNUSED(s);
    return f;
}

// Reads the company's galpoes subcollection back into Warehouse values. A latitude or longitude
// without a doubleValue becomes 0.0.
QList<Warehouse> warehousesOf(Services &s, const QString &companyId) {
    QList<Warehouse> out;
    for (const auto &w : firestore::listCollection(s, QStringLiteral("empresas/") + companyId, QStringLiteral("galpoes"))) {
        Warehouse h;
        h.id = w.path.section(QLatin1Char('/'), -1);
        h.nome = textAt(w.fields, QStringLiteral("nome"));
        h.place.cep = textAt(w.fields, QStringLiteral("endereco.cep"));
        h.place.logradouro = textAt(w.fields, QStringLiteral("endereco.logradouro"));
        h.place.complemento = textAt(w.fields, QStringLiteral("endereco.complemento"));
        h.place.bairro = textAt(w.fields, QStringLiteral("endereco.bairro"));
        h.place.city.name = textAt(w.fields, QStringLiteral("endereco.cidade"));
        h.place.city.uf = textAt(w.fields, QStringLiteral("endereco.uf"));
        h.place.city.ibge = textAt(w.fields, QStringLiteral("endereco.ibge"));
        const Json *lat = field(w.fields, QStringLiteral("endereco.latitude"));
        const Json *lng = field(w.fields, QStringLiteral("endereco.longitude"));
        h.place.latitude = lat && lat->contains("doubleValue") ? (*lat)["doubleValue"].get<double>() : 0.0;
        h.place.longitude = lng && lng->contains("doubleValue") ? (*lng)["doubleValue"].get<double>() : 0.0;
        h.numero = integerAt(w.fields, QStringLiteral("endereco.numero"));
        out.append(h);
    }
    return out;
}

// Sends an order to the payment stand-in the way the program does, without
// going over the network.
void sendPixOrder(Services &s, const QString &freightId, const Json &freight, const Json &user, const Json &company,
                  const QString &recipientId) {
    // Reads the price straight from the freight's doubleValue, so the freight must carry one.
    const double price = freight["preco_frete"]["doubleValue"].get<double>();
    const auto t = [](const Json &fields, const char *key) { return textAt(fields, QString::fromLatin1(key)).toStdString(); };
    const Json companyAddress = mapFields(field(company, QStringLiteral("endereco")));
    // Gives "numero, logradouro, bairro". The customer address appends a further ", " to it, and
    // the shipping address uses it as is.
    const std::string line1 = std::to_string(integerAt(companyAddress, QStringLiteral("numero"))) + ", " + t(companyAddress, "logradouro")
        + ", " + t(companyAddress, "bairro");
    // Country code 55 and area code "00", with the whole company phone as the number.
    const Json phone = {{"country_code", "55"}, {"number", t(company, "telefone_empresa")}, {"area_code", "00"}};
    const Json address = {{"line_1", line1 + ", "}, {"line_2", t(companyAddress, "complemento")},
                          {"zip_code", t(companyAddress, "cep")}, {"city", t(companyAddress, "cidade")},
                          {"state", t(companyAddress, "uf")}, {"country", "BR"}};
    Json shippingAddress = address;
    shippingAddress["line_1"] = line1;
    // The driver's share carries all three options false; the platform's share below has them
    // true.
    const Json options = [](bool platform) {
        return Json{{"liable", platform}, {"charge_remainder_fee", platform}, {"charge_processing_fee", platform}};
    }(false);
    // The amount is in cents, e.g. 3406.5 becomes 340650. The split sends 70 percent to the
    // driver's recipient and 30 percent to the platform recipient from the credentials, and the
    // pix charge expires in 86400 seconds, one day.
    const Json body = {
        {"items", Json::array({{{"amount", qint64(std::llround(price * 100))},
                                {"code", freightId.toStdString()},
                                {"description", "Pagamento integral do frete " + t(freight, "protocolo") + "."},
                                {"quantity", 1}}})},
        {"customer", {{"name", t(user, "nome")}, {"type", "individual"}, {"code", t(company, "cnpj")}, {"email", t(user, "email")},
                      {"document", t(user, "cpf")}, {"document_type", "CPF"}, {"address", address},
                      {"phones", {{"home_phone", phone}, {"mobile_phone", phone}}}, {"metadata", {{"company", "Drovana"}}}}},
        {"shipping", {{"amount", 0}, {"description", "Pagamento de frete"}, {"recipient_name", t(user, "nome")}, {"address", shippingAddress}}},
        {"payments", Json::array({{{"payment_method", "pix"},
                                   {"pix", {{"expires_in", "86400"}, {"additional_information", Json::array({{{"name", "Quantidade"}, {"value", "1"}}})}}},
                                   {"split", Json::array({{{"amount", 70}, {"recipient_id", recipientId.toStdString()}, {"type", "percentage"}, {"options", options}},
                                                          {{"amount", 30}, {"recipient_id", s.credentials().paymentPlatformRecipientId().toStdString()},
                                                           {"type", "percentage"},
                                                           {"options", {{"liable", true}, {"charge_remainder_fee", true}, {"charge_processing_fee", true}}}}})}}})},
        {"closed", true},
        {"metadata", {{"freight_id", freightId.toStdString()}}}};
    // A fresh table holding only the payment routes is matched and called in process, with Basic
    // authorization built from the payment secret key followed by ":x".
    RouteTable table;
    registerPaymentRoutes(table);
    Request req;
    req.method = "POST";
    req.segments = QStringList{QStringLiteral("core"), QStringLiteral("v5"), QStringLiteral("orders")};
    req.rawSegments = req.segments;
    req.path = QStringLiteral("/core/v5/orders");
    req.headers.append({"authorization", "Basic " + (s.credentials().paymentSecretKey() + QStringLiteral(":x")).toUtf8().toBase64()});
    req.body = QByteArray::fromStdString(body.dump());
    const Route *route = table.match(req);
    if (!route) throw std::runtime_error("the payment stand-in has no order route");
    Response r;
    // An HttpError thrown by the handler is turned into its response, so every refusal reaches the
    // status check below.
    try {
        r = route->handler(req, s);
    } catch (const HttpError &e) {
        r = e.response;
    }
    // Any status other than 200 stops seeding with the response body in the message.
    if (r.status != 200) throw std::runtime_error("the payment stand-in refused a demo order: " + r.body.toStdString());
}

// A company message that is sent but not yet seen. These are the flags lookAround checks when it
// offers to read or answer.
Json companyMessage(const QString &userId, const QString &userName, const Json &driverAuthor, const QString &text, qint64 at) {
    Json m = Json::object();
    m["empresa"] = wire::map({{"id", wire::text(userId)}, {"nome", wire::text(userName)}, {"firebase_messaging_token", wire::text({})}});
    m["motorista"] = driverAuthor;
    m["imagem"] = wire::null();
    m["mensagem"] = wire::text(text);
    m["enviado_em"] = wire::timestamp(at);
    m["visualizado"] = wire::boolean(false);
    m["enviado"] = wire::boolean(true);
    m["mensagem_enviada_pela_empresa"] = wire::boolean(true);
    return m;
}

// Four groups of four characters joined by '-', 19 characters in all, drawn from 31 lowercase
// letters and digits without i, l, o, 0 or 1.
QString generatedPassword() {
    const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QStringList groups;
    for (int i = 0; i < 4; ++i) groups.append(crypto::randomText(4, alphabet));
    return groups.join(QLatin1Char('-'));
}

// Runs a named peer action with false as its fourth argument and returns the action's result.
Json run(Services &s, const char *action, Json args) {
    return runPeerAction(s, QString::fromLatin1(action), args, false);
}

std::string str(const QString &t) { return t.toStdString(); }

} // namespace

// The index of each name is its stage number in seedDemoWorld. Fourteen stages, 0 to 13, each give
// one freight, and later stages include every step of earlier ones.
QStringList stageNames() {
    return {QStringLiteral("publicado"),
            QStringLiteral("interesse"),
            QStringLiteral("vinculado"),
            QStringLiteral("motorista_confirmado"),
            QStringLiteral("motorista_chegou_ao_armazem"),
            QStringLiteral("coleta_informada"),
            QStringLiteral("coleta_realizada"),
            QStringLiteral("pix_gerado"),
            QStringLiteral("pagamento_realizado"),
            QStringLiteral("entrega_iniciada"),
            QStringLiteral("entrega_informada"),
            QStringLiteral("entrega_realizada"),
            QStringLiteral("finalizado"),
            QStringLiteral("finalizado_anterior")};
}

// Throws unless the company exists and has a warehouse. It always departs from the first
// warehouse. The variant is the count of existing protocols, so successive freights vary, and the
// new protocol is recorded on the company after the freight is added.
QString publishFreight(Services &s, const QString &companyId) {
    const QString companyPath = QStringLiteral("empresas/") + companyId;
    const auto company = requireDocument(s, companyPath, QStringLiteral("Company"));
    const QList<Warehouse> warehouses = warehousesOf(s, companyId);
    if (warehouses.isEmpty()) throw std::runtime_error("the company has no warehouse");
    QStringList protocols = textListAt(company.fields, QStringLiteral("protocolos_fretes"));
    const QString protocol = newProtocol(protocols);
    const QByteArray logo = QByteArray::fromBase64(textAt(company.fields, QStringLiteral("logo_empresa")).toLatin1());
    const QString id = addDocument(s, QStringLiteral("fretes"),
                                   freightFields(s, companyId, warehouses.first(), int(protocols.size()), protocol, s.nowMicros(), logo));
    protocols.append(protocol);
    updatePaths(s, companyPath, {{QStringLiteral("protocolos_fretes"), wire::textList(protocols)}});
    return id;
}

DemoWorld seedDemoWorld(Services &s) {
    DemoWorld w;
    w.email = kEmail;
    w.password = generatedPassword();
    // Every write below happens inside this transaction, which is committed only after the last
    // one.
    DbTransaction tx(s.db());
    if (identity::findByEmail(s, kEmail)) throw std::runtime_error("the demo account already exists in this data folder");
    const qint64 now = s.nowMicros();

    // The company, its user and login.
    const QString cnpj = cnpjDigits(QStringLiteral("112223330001"));
    // The company document id is its CNPJ digits.
    w.companyId = cnpj;
    const QString companyPath = QStringLiteral("empresas/") + cnpj;
    if (firestore::documentCreateMicros(s, companyPath)) throw std::runtime_error("the demo company already exists in this data folder");
    const QString userName = QStringLiteral("Beatriz Moreira Santos");
    w.userId = identity::create(s, kEmail, w.password, userName).localId;
    const QByteArray logo = picture(7, 128, 128);
    Json user = Json::object();
    user["nome"] = wire::text(userName);
    user["email"] = wire::text(kEmail);
    user["telefone"] = wire::text(QStringLiteral("(11) 98765-4321"));
    user["cpf"] = wire::text(cpfDigits(QStringLiteral("123456789")));
    user["cnpj_empresa"] = wire::text(cnpj);
    user["administrador"] = wire::boolean(true);
    user["imagem_perfil"] = wire::image(picture(3, 96, 96));
    user["documento_frente"] = wire::image(picture(11, 200, 130));
    user["documento_verso"] = wire::image(picture(12, 200, 130));
    createDocument(s, QStringLiteral("usuarios/") + w.userId, user);

    const places::PostalAddress head = knownPlace(QStringLiteral("01310100"));
    Json company = Json::object();
    company["cnpj"] = wire::text(cnpj);
    company["razao_social"] = wire::text(QStringLiteral("Distribuidora Aurora Alimentos Ltda"));
    company["inscricao_estadual"] = wire::text(QStringLiteral("110.042.490.114"));
    company["data_abertura"] = wire::timestamp(localMicros(QDate(2012, 3, 15), 0));
    company["telefone_empresa"] = wire::text(QStringLiteral("(11) 3456-7890"));
    company["estado"] = wire::text(QStringLiteral("SP"));
    company["ramo_empresa"] = wire::text(QStringLiteral("Alimentos e bebidas"));
    company["endereco"] = addressValue(head, 1000, QStringLiteral("Conjunto 52"));
    company["logo_empresa"] = wire::image(logo);
    company["responsavel"] = wire::map(user);
    company["politicas_de_privacidade"] = wire::boolean(true);
    company["termos_de_uso"] = wire::boolean(true);
    company["protocolos_fretes"] = wire::textList({});
    // The company is approved and active since thirty days ago, so it needs no review.
    company["situacao_cadastral"] = reviewStatus(now - 30 * kDay, {QStringLiteral("aprovado"), QStringLiteral("ativo")});
    createDocument(s, companyPath, company);

    // Two warehouses at real addresses.
    const QList<std::tuple<QString, QString, qint64>> sites = {
        {QStringLiteral("Galpão Sé"), QStringLiteral("01001000"), 58},
        {QStringLiteral("Galpão Paulista"), QStringLiteral("01310100"), 1230}};
    QList<Warehouse> warehouses;
    for (const auto &[nome, cep, numero] : sites) {
        Warehouse h{QString(), nome, knownPlace(cep), numero};
        h.id = addDocument(s, companyPath + QStringLiteral("/galpoes"),
                           Json{{"nome", wire::text(nome)}, {"endereco", addressValue(h.place, numero)}});
        warehouses.append(h);
        w.warehouseIds.append(h.id);
    }

    // Twelve drivers, the last two still under review.
    QList<DriverProfile> drivers;
    // Drivers 0 to 9 are approved and 10 and 11 are not. Driver n registered 60 − n days ago, each
    // gets a payment recipient, and only approved drivers get a certificate.
    for (int n = 0; n < 12; ++n) {
        DriverProfile p = sampleDriver(n);
        p.approved = n < 10;
        createDocument(s, QStringLiteral("motoristas/") + p.id, driverFields(p, now - (60 - n) * kDay));
        payments::registerRecipient(s, p.recipientId, p.nome);
        drivers.append(p);
        w.driverIds.append(p.id);
        if (p.approved) w.certificateHolders.append({p.nome, p.cnpj});
    }
    // The certificates use their own password, separate from the login.
    w.certificatePassword = generatedPassword();

    // Freights in every stage, the later stages published earlier.
    QStringList protocols;
    QMap<QString, QStringList> asked; // driver -> freights asked for
    const QStringList stages = stageNames();
    for (int stage = 0; stage < stages.size(); ++stage) {
        // Later stages were published earlier: stage 0 one day ago, stage 13 one day plus 156
        // hours, i.e. 7.5 days, ago. at(step) adds two hours per step, so at(1) is two hours after
        // publication.
        const qint64 published = now - kDay - stage * 12 * kHour;
        const auto at = [published](int step) { return published + step * 2 * kHour; };
        const QString protocol = newProtocol(protocols);
        protocols.append(protocol);
        Json f = freightFields(s, cnpj, warehouses.at(stage % 2), stage, protocol, published, logo);
        // The id is chosen before the document is written so it can be recorded and used in paths
        // first.
        const QString id = newDocumentId();
        w.freightIds.append(id);
        w.freightAt.insert(stages.at(stage), id);
        QStringList interested;
        const DriverProfile *driver = nullptr;
        // Stage 1 has two interested drivers and no linked one.
        if (stage == 1) interested = {drivers[1].id, drivers[2].id};
        if (stage >= 2) {
            // Stages 2 to 11 link drivers 0 to 9, and stages 12 and 13 reuse drivers 0 and 1, so
            // every linked driver is approved.
            driver = &drivers[stage <= 11 ? stage - 2 : stage - 12];
            // The second interested driver is (stage + 3) % 10, e.g. stage 2 links driver 0 with
            // driver 5 also asking.
            interested = {driver->id, drivers[(stage + 3) % 10].id};
            if (interested[1] == driver->id) interested.removeLast();
        }
        for (const QString &d : interested) asked[d].append(id);
        f["motoristas_interessados"] = wire::textList(interested);
        // For example, stage 2 with two interested drivers gets 3 + 4 + 8 = 15 views.
        f["visualizacoes"] = wire::integer(3 + stage * 2 + interested.size() * 4);
        // A reference into the nested status map, so the assignments below edit f itself.
        Json &st = f["status_frete"]["mapValue"]["fields"];
        if (driver) {
            f["id_motorista_responsavel"] = wire::text(driver->id);
            f["nome_motorista_responsavel"] = wire::text(driver->nome);
            st["vinculado"] = freightStep(true, at(1), QString());
        }
        if (stage >= 3) st["motorista_confirmado"] = freightStep(true, at(2), QString());
        if (stage >= 4) st["motorista_chegou_ao_armazem"] = freightStep(true, at(3), QString());
        // Stages 5 and 10 leave the step false with the driver's report as its remark, the state
        // lookAround treats as waiting for the company.
        if (stage == 5) st["coleta_realizada"] = freightStep(false, at(4), QStringLiteral("carga_coletada_pelo_motorista"));
        if (stage >= 6) st["coleta_realizada"] = freightStep(true, at(5), QString());
        if (stage >= 9) st["entrega_iniciada"] = freightStep(true, at(7), QString());
        if (stage == 10) st["entrega_realizada"] = freightStep(false, at(8), QStringLiteral("carga_entregue_pelo_motorista"));
        if (stage >= 10) f["foto_canhoto"] = wire::image(receiptPhoto(protocol));
        // From stage 11 the delivery is done and finalizado waits for the payout; stages 12 and 13
        // have the payout done.
        if (stage >= 11) {
            st["entrega_realizada"] = freightStep(true, at(9), QString());
            st["finalizado"] = freightStep(false, at(9), QStringLiteral("aguardando_repasse"));
        }
        if (stage >= 12) st["finalizado"] = freightStep(true, at(11), QStringLiteral("repasse_realizado"));
        createDocument(s, QStringLiteral("fretes/") + id, f);

        // Orders are sent only after the freight document exists, since the peer actions read it.
        // From stage 7 an order is posted and stored.
        if (stage >= 7) {
            sendPixOrder(s, id, f, user, company, driver->recipientId);
            run(s, "backend-store-order", {{"freight", str(id)}});
        }
        // From stage 8 the payment is marked, and the payment step is then written with the at(6)
        // time.
        if (stage >= 8) {
            run(s, "backend-mark-paid", {{"freight", str(id)}});
            updatePaths(s, QStringLiteral("fretes/") + id,
                        {{QStringLiteral("status_frete.pagamento_realizado"), freightStep(true, at(6), QString())}});
        }
        // The copy is read back after the payment actions, so it carries what they wrote, and gets
        // its id filled in.
        if (driver) {
            // The company's copy of the linked freight, as it writes it.
            auto stored = firestore::getDocument(s, QStringLiteral("fretes/") + id);
            Json copy = stored->fields;
            copy["id"] = wire::text(id);
            createDocument(s, QStringLiteral("motoristas/") + driver->id + QStringLiteral("/fretes_em_andamento/") + id, copy);
        }
    }
    // Each driver's list of freights asked for is written once, after all freights exist.
    for (auto it = asked.begin(); it != asked.end(); ++it)
        updatePaths(s, QStringLiteral("motoristas/") + it.key(), {{QStringLiteral("fretes_em_analise"), wire::textList(it.value())}});
    updatePaths(s, companyPath, {{QStringLiteral("protocolos_fretes"), wire::textList(protocols)}});

    // Ratings both ways on the finished freights.
    for (const auto &[d, stars, text] : QList<std::tuple<int, double, QString>>{
             {0, 5.0, QStringLiteral("Entrega no prazo e muito cuidado com a carga.")},
             {1, 4.0, QStringLiteral("Bom motorista, atrasou um pouco na coleta.")}}) {
        addDocument(s, QStringLiteral("motoristas/") + drivers[d].id + QStringLiteral("/avaliacoes"),
                    Json{{"ratings", wire::number(stars)}, {"messages", wire::text(text)}});
        run(s, "driver-rate-company",
            {{"driver", str(drivers[d].id)}, {"company", str(cnpj)}, {"ratings", stars + 0.5 > 5 ? 5.0 : stars + 0.5},
             {"messages", d == 0 ? "Empresa organizada e pagamento rápido." : "Carga bem embalada, galpão fácil de achar."}});
    }
    // Driver 2 rates the company 4 with no message.
    run(s, "driver-rate-company", {{"driver", str(drivers[2].id)}, {"company", str(cnpj)}, {"ratings", 4.0}, {"messages", ""}});

    // A complaint on the delivered freight that awaits its payout.
    w.complaintId = QString::fromStdString(
        run(s, "driver-complaint",
            {{"freight", str(w.freightAt.value(QStringLiteral("entrega_realizada")))},
             {"motivo", "Pagamento"},
             {"descricao", "A entrega foi confirmada, mas o repasse ainda não caiu na minha conta."}})["complaint"]
            .get<std::string>());

    // A chat with the driver of the freight that waits for confirmation.
    const DriverProfile &chatDriver = drivers[0];
    // Driver 0 is linked to the stage-2 freight, whose protocol is protocols.at(2) in the first
    // message.
    w.chatId = QString::fromStdString(
        run(s, "driver-start-chat", {{"driver", str(chatDriver.id)}, {"company", str(cnpj)}})["chat"].get<std::string>());
    const Json driverAuthor = wire::map({{"id", wire::text(chatDriver.id)},
                                         {"nome", wire::text(chatDriver.nome)},
                                         {"firebase_messaging_token", wire::text(QStringLiteral("fcm-sandbox-") + chatDriver.id)}});
    const QString messages = QStringLiteral("chats/") + w.chatId + QStringLiteral("/mensagens");
    // The first company message is dated 40 minutes ago. The driver answers it, and the later
    // message is then read and answered, so the chat ends with the driver's reply.
    addDocument(s, messages,
                companyMessage(w.userId, userName, driverAuthor,
                               QStringLiteral("Olá, João! Você foi escolhido para o frete ") + protocols.at(2)
                                   + QStringLiteral(". Consegue confirmar pelo aplicativo?"),
                               s.nowMicros() - 40 * 60 * 1000000LL));
    run(s, "driver-reply", {{"chat", str(w.chatId)}, {"text", "Olá! Consigo sim, confirmo ainda hoje."}});
    addDocument(s, messages,
                companyMessage(w.userId, userName, driverAuthor,
                               QStringLiteral("Ótimo. O carregamento abre às 8h no Galpão Sé."), s.nowMicros()));
    run(s, "driver-read-chat", {{"chat", str(w.chatId)}});
    run(s, "driver-reply", {{"chat", str(w.chatId)}, {"text", "Combinado, estarei lá às 8h."}});

    // Notifications the platform sent earlier.
    notifyCompany(s, cnpj, QStringLiteral("sistema"), QStringLiteral("Cadastro aprovado! Sua empresa já pode usar a Drovana"),
                  QStringLiteral("drovana"), cnpj);
    notifyCompany(s, cnpj, QStringLiteral("frete"),
                  drivers[1].nome + QStringLiteral(" demonstrou interesse no frete ") + protocols.at(1), drivers[1].id,
                  w.freightAt.value(QStringLiteral("interesse")));
    // The transaction is committed only here, after every step above has succeeded.
    tx.commit();
    return w;
}

QString loginFileName() { return QStringLiteral("demo-login.txt"); }

// Each file is removed first because NewOnly refuses to open an existing file. A short write
// throws. Returns the login file's path.
QString writeLoginFile(const QString &dataDir, const DemoWorld &world) {
    QDir().mkpath(dataDir);
    const QString path = QDir(dataDir).filePath(loginFileName());
    QFile::remove(path);
    QFile f(path);
    // Created with owner-only permissions, so the password is never readable by others.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write " + path.toStdString());
    QString text = QStringLiteral("Conta de demonstração do Drovana\nE-mail: %1\nSenha: %2\n").arg(world.email, world.password);
    if (!world.certificateHolders.isEmpty()) {
        // An e-CNPJ of each approved driver, for the certificate step of the CT-e.
        const QString folder = QDir(dataDir).filePath(QStringLiteral("certificados"));
        QDir().mkpath(folder);
        for (const auto &[name, cnpj] : world.certificateHolders) {
            // Named "<name> - <cnpj>.pfx". The certificate subject is the upper-cased name, a
            // colon and the CNPJ, under the shared certificate password.
            const QString file = QDir(folder).filePath(QStringLiteral("%1 - %2.pfx").arg(name, cnpj));
            QFile::remove(file);
            QFile pfxFile(file);
            if (!pfxFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw std::runtime_error("cannot write " + file.toStdString());
            const QByteArray pfx = pfx::makeSelfSigned(world.certificatePassword, name.toUpper() + u':' + cnpj);
            if (pfxFile.write(pfx) != pfx.size()) throw std::runtime_error("cannot write " + file.toStdString());
        }
        text += QStringLiteral("Certificados digitais dos motoristas: %1\nSenha dos certificados: %2\n")
                    .arg(folder, world.certificatePassword);
    }
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) throw std::runtime_error("cannot write " + path.toStdString());
    f.close();
    return path;
}

// Any std::exception from seeding or writing is logged and yields an empty string; on success the
// login file's path is returned.
QString seedFirstStart(Services &services, const QString &dataDir) {
    try {
        const DemoWorld world = seedDemoWorld(services);
        const QString file = writeLoginFile(dataDir, world);
        // The password itself stays out of the console: it is in the owner-only file.
        qInfo().noquote() << "demo account" << world.email << "created; its password is in" << file;
        return file;
    } catch (const std::exception &e) {
        qWarning().noquote() << "the demo world was not created:" << e.what();
        return {};
    }
}

// True when the folder is missing or has no entries at all, hidden and system ones included.
bool isFreshDataFolder(const QString &dataDir) {
    const QDir dir(dataDir);
    return !dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace demo
} // namespace sandbox
