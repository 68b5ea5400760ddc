/*
 * Builds the records the peers write: Brazilian tax numbers with their check digits, address,
 * review and notification maps in the wire form, and JPEG pictures drawn with plain shapes.
 * sampleDriver derives a whole driver from one number, so the same n always gives the same ids,
 * documents and plate. driverFields turns that profile into the stored driver document, looking
 * its postal code up in the places table and drawing its photos. notifyCompany is the only
 * function here that writes; it adds a document through the store helpers.
 */
#include "sandbox/peers/peer_records.h"

#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <stdexcept>

namespace sandbox::peers {

namespace {

// The mod-11 rule of CPF and CNPJ. For example, a weighted sum of 295 leaves 9, so the digit is 11
// - 9 = 2; a remainder of 0 or 1 gives 0. It reads one digit per weight, so the text must have at
// least as many digits as there are weights.
int checkDigit(const QString &digits, const QList<int> &weights) {
    int sum = 0;
    for (int i = 0; i < weights.size(); ++i) sum += digits.at(i).digitValue() * weights.at(i);
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// As JPEG, the form the program itself stores photos in: the demo world's
// first start encodes dozens of these, and PNG took fifteen times as long
// for about the same bytes.
QByteArray encodedPhoto(const QImage &img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Quality 85. The QBuffer appends into bytes, which is returned only when the save succeeds.
    if (img.save(&buf, "JPG", 85)) return bytes;
    // Without the JPEG plugin PNG still makes a picture.
    bytes.clear();
    // The failed attempt may have moved the buffer's position, so clearing alone is not enough;
    // rewinding makes PNG write from the start.
    buf.seek(0);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// The second check digit is weighed over the nine digits plus the first check digit, so the order
// of these two lines matters. Nine digits give eleven.
QString cpfDigits(const QString &nine) {
    QString d = nine;
    d += QString::number(checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}));
    d += QString::number(checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d;
}

// Same two-step scheme with the CNPJ weights: twelve digits in, fourteen out.
QString cnpjDigits(const QString &twelve) {
    QString d = twelve;
    d += QString::number(checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    d += QString::number(checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d;
}

// Eleven digits become 123.456.789-01, for example; any other length comes back unchanged.
QString formatCpf(const QString &d) {
    if (d.size() != 11) return d;
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') + d.mid(9);
}

// This throws a plain std::runtime_error, not a PeerError, so a peer route answers an unknown code
// with 400. The given street and district fill only the parts the lookup left empty.
places::PostalAddress knownPlace(const QString &cep, const QString &street, const QString &district) {
    auto place = places::lookup(cep);
    if (!place) throw std::runtime_error("the postal code " + cep.toStdString() + " is unknown to the sandbox");
    if (place->logradouro.isEmpty()) place->logradouro = street;
    if (place->bairro.isEmpty()) place->bairro = district;
    return *place;
}

Json addressValue(const places::PostalAddress &p, qint64 numero, const QString &complemento) {
    return wire::map({{"cep", wire::text(p.cep)},
                      {"logradouro", wire::text(p.logradouro)},
                      {"numero", wire::integer(numero)},
                      {"complemento", wire::text(complemento)},
                      {"bairro", wire::text(p.bairro)},
                      {"cidade", wire::text(p.city.name)},
                      {"uf", wire::text(p.city.uf)},
                      {"ibge", wire::text(p.city.ibge)},
                      {"latitude", wire::number(p.latitude)},
                      {"longitude", wire::number(p.longitude)}});
}

// The fixed review team, with a CPF whose check digits are computed here rather than stored.
Json reviewerValue() {
    return wire::map({{"nome", wire::text(QStringLiteral("Equipe de Análise Drovana"))},
                      {"email", wire::text(QStringLiteral("analise@drovana.example"))},
                      {"cpf", wire::text(formatCpf(cpfDigits(QStringLiteral("529982247"))))}});
}

// Every item carries all five keys. When it is not by the reviewer, "modificado_por" is a map of
// three empty texts, not null, so readers always find the same shape.
Json reviewItem(bool situacao, qint64 micros, const QString &remark, const QList<std::pair<QString, QString>> &rejected,
                bool byReviewer) {
    Json docs = Json::array();
    for (const auto &[nome, campo] : rejected)
        docs.push_back(wire::map({{"nome", wire::text(nome)}, {"campo", wire::text(campo)}}));
    const Json nobody = wire::map({{"nome", wire::text({})}, {"email", wire::text({})}, {"cpf", wire::text({})}});
    return wire::map({{"situacao", wire::boolean(situacao)},
                      {"modificado_em", wire::timestamp(micros)},
                      {"observacao", wire::text(remark)},
                      {"documentos_rejeitados", wire::list(docs)},
                      {"modificado_por", byReviewer ? reviewerValue() : nobody}});
}

// Writes all seven states so none is absent. For example, holding {"aprovado", "ativo"} makes
// those two true and the other five false, all with the same time and an empty remark.
Json reviewStatus(qint64 micros, const QStringList &holding) {
    Json fields = Json::object();
    for (const char *key : {"aprovado", "rejeitado", "ativo", "inativo", "bloqueado", "dados_incompletos", "em_analise"})
        fields[key] = reviewItem(holding.contains(QLatin1String(key)), micros, QString());
    return wire::map(fields);
}

// The hue steps by 47 degrees per seed, so neighbouring seeds differ in colour. The rounded
// rectangle runs past the bottom edge and is clipped there.
QByteArray picture(int seed, int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv((seed * 47) % 360, 120, 220);
    img.fill(base);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(base.darker(140));
    p.drawEllipse(QRectF(width * 0.3, height * 0.15, width * 0.4, height * 0.4));
    p.drawRoundedRect(QRectF(width * 0.18, height * 0.6, width * 0.64, height * 0.5), 12, 12);
    p.end();
    return encodedPhoto(img);
}

QByteArray receiptPhoto(const QString &protocol) {
    QImage img(360, 220, QImage::Format_RGB32);
    img.fill(QColor(250, 248, 240));
    QPainter p(&img);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawRect(10, 10, 340, 200);
    for (int y = 40; y < 170; y += 22) p.drawLine(24, y, 336, y);
    // A signature-like stroke, different per freight.
    const int h = int(qHash(protocol) % 40);
    QPainterPath sign(QPointF(200, 190));
    sign.cubicTo(QPointF(230, 160 + h / 2), QPointF(260, 200 - h / 3), QPointF(330, 175));
    p.setPen(QPen(QColor(30, 50, 140), 3));
    p.drawPath(sign);
    p.end();
    return encodedPhoto(img);
}

// Driver n takes the n-th name and login for n below 12 and a numbered one after that. The postal
// code, model, body and category repeat with periods of 12, 6, 8 and 6.
DriverProfile sampleDriver(int n) {
    static const char *names[] = {"João Pereira da Silva",   "Maria Aparecida Souza",      "Carlos Eduardo Lima",
                                  "Ana Paula Rodrigues",     "José Roberto Almeida",       "Francisco das Chagas Costa",
                                  "Antônio Carlos Ferreira", "Luiz Fernando Gomes",        "Paulo Henrique Ribeiro",
                                  "Marcos Vinícius Carvalho", "Rafael Santos Oliveira",    "Fernanda Cristina Martins"};
    static const char *logins[] = {"joao.silva",  "maria.souza",   "carlos.lima",  "ana.rodrigues",
                                   "jose.almeida", "francisco.costa", "antonio.ferreira", "luiz.gomes",
                                   "paulo.ribeiro", "marcos.carvalho", "rafael.oliveira", "fernanda.martins"};
    static const char *ceps[] = {"80010000", "90010000", "30110000", "20010000", "88010000", "74000000",
                                 "13010000", "40010000", "11010000", "01310100", "79002000", "60010000"};
    static const char *bodies[] = {"Sider", "Baú", "Graneleira", "Caçamba", "Bug (Container)", "Prancha",
                                   "Largatixa", "Cargas especiais"};
    static const char *models[] = {"Volvo FH 540", "Scania R 450", "Mercedes-Benz Actros 2651", "DAF XF 530",
                                   "Volkswagen Constellation 24.280", "Iveco S-Way 480"};
    static const char *categories[] = {"Carreta", "Truck", "Bitrem", "Toco", "Rodotrem", "Carreta LS"};
    constexpr int known = int(sizeof(names) / sizeof(names[0]));
    DriverProfile d;
    d.seed = n;
    // The 1-based number padded to three digits: n = 0 gives "001" and the id "motorista-001".
    const QString num = QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
    d.id = QStringLiteral("motorista-") + num;
    d.nome = n < known ? QString::fromUtf8(names[n]) : QStringLiteral("Motorista ") + num;
    d.email = (n < known ? QString::fromLatin1(logins[n]) : QStringLiteral("motorista") + num)
        + QStringLiteral("@motoristas.example");
    // Builds the nine digits as "3", n + 11 in three digits and a five-digit remainder. For n = 1
    // that is "301207919", to which cpfDigits adds two check digits. The CNPJ line builds twelve
    // digits the same way.
    d.cpf = cpfDigits(QStringLiteral("3%1%2").arg(n + 11, 3, 10, QLatin1Char('0')).arg(n * 7919 % 100000, 5, 10, QLatin1Char('0')));
    d.cnpj = cnpjDigits(QStringLiteral("4%1%2").arg(n + 21, 3, 10, QLatin1Char('0')).arg(n * 104729 % 100000000, 8, 10, QLatin1Char('0')));
    // The % binds before the +, so the parts run from 11 to 90, 8100 to 9999 and 1000 to 9999. n =
    // 1 gives "(18) 98137-1613".
    d.telefone = QStringLiteral("(%1) 9%2-%3")
                     .arg(11 + (n * 7) % 80)
                     .arg(8100 + n * 37 % 1900, 4, 10, QLatin1Char('0'))
                     .arg(1000 + n * 613 % 9000, 4, 10, QLatin1Char('0'));
    d.inscricaoEstadual = QStringLiteral("%1").arg(100000000 + n * 7331, 9, 10, QLatin1Char('0'));
    d.cep = QString::fromLatin1(ceps[n % 12]);
    d.numero = 100 + n * 37;
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const auto digit = [](int v) { return QChar(QLatin1Char(char('0' + v % 10))); };
    // Mercosul plates: three letters, a digit, a letter, two digits.
    d.placa = QString(letters[n % 26]) + letters[(n * 7 + 3) % 26] + letters[(n * 11 + 5) % 26] + digit(n)
        + letters[(n * 3 + 1) % 26] + digit(n / 10) + digit(n * 7);
    d.modelo = QString::fromUtf8(models[n % 6]);
    d.carroceria = QString::fromUtf8(bodies[n % 8]);
    d.categoria = QString::fromUtf8(categories[n % 6]);
    d.approved = true;
    d.recipientId = QStringLiteral("rp_motorista%1").arg(num);
    return d;
}

// Throws like knownPlace when the profile's postal code is not in the places table. The vehicle,
// bank account and recipient maps are built first, then nested into the flat field object.
Json driverFields(const DriverProfile &p, qint64 now) {
    const places::PostalAddress place =
        knownPlace(p.cep, QStringLiteral("Rua das Acácias"), QStringLiteral("Jardim das Flores"));
    // One year in microseconds, ignoring leap days; the vehicle year falls 3 to 10 years and the
    // birth date 30 to 54 years before now.
    const qint64 year = 365LL * 24 * 3600 * 1000000;
    // One picture is drawn once and reused for all four document images, saving three encodes per
    // driver.
    const QByteArray doc = picture(p.seed + 100, 120, 80);
    const Json vehicle = wire::map({{"categoria", wire::text(p.categoria)},
                                    {"tara", wire::number(14500.0 + p.seed * 250)},
                                    {"carroceria", wire::text(p.carroceria)},
                                    {"renavam", wire::text(QStringLiteral("%1").arg(10000000000LL + p.seed * 7919LL))},
                                    {"placa", wire::text(p.placa)},
                                    {"chassi", wire::text(QStringLiteral("9BW%1").arg(p.seed * 104723LL + 10000000000000LL))},
                                    {"modelo", wire::text(p.modelo)},
                                    {"ano", wire::timestamp(now - (3 + p.seed % 8) * year)},
                                    {"quilometragem", wire::integer(85000 + p.seed * 12000)},
                                    {"imagem_frente", wire::image(picture(p.seed + 200, 160, 100))},
                                    {"imagem_lado", wire::image(picture(p.seed + 300, 160, 100))},
                                    {"imagem_fundo", wire::image(picture(p.seed + 400, 160, 100))}});
    const Json bank = wire::map({{"id", wire::text(QStringLiteral("ba_") + p.id)},
                                 {"holder_name", wire::text(p.nome)},
                                 {"holder_type", wire::text(QStringLiteral("individual"))},
                                 {"holder_document", wire::text(p.cpf)},
                                 {"bank", wire::text(QStringLiteral("001"))},
                                 {"branch_number", wire::text(QStringLiteral("%1").arg(1000 + p.seed))},
                                 {"branch_check_digit", wire::text(QString::number(p.seed % 10))},
                                 {"account_number", wire::text(QStringLiteral("%1").arg(200000 + p.seed * 13))},
                                 {"account_check_digit", wire::text(QString::number((p.seed * 3) % 10))},
                                 {"status", wire::text(QStringLiteral("active"))},
                                 {"type", wire::text(QStringLiteral("checking"))}});
    const Json recipient = wire::map({{"id", wire::text(p.recipientId)},
                                      {"email", wire::text(p.email)},
                                      {"name", wire::text(p.nome)},
                                      {"document", wire::text(p.cpf)},
                                      {"code", wire::text(p.id)},
                                      {"type", wire::text(QStringLiteral("individual"))},
                                      {"default_bank_account", bank}});
    Json f = Json::object();
    f["cpf"] = wire::text(p.cpf);
    f["email"] = wire::text(p.email);
    f["nome"] = wire::text(p.nome);
    f["data_nascimento"] = wire::timestamp(now - (30 + p.seed % 25) * year);
    f["cnh"] = wire::text(QStringLiteral("%1").arg(50000000000LL + p.seed * 7727LL));
    f["cnpj"] = wire::text(p.cnpj);
    f["inscricao_estadual"] = wire::text(p.inscricaoEstadual);
    f["inscricao_municipal"] = wire::text(QStringLiteral("%1").arg(3000000 + p.seed * 11));
    f["telefone"] = wire::text(p.telefone);
    f["endereco"] = addressValue(place, p.numero);
    f["veiculo"] = vehicle;
    // Every third seed (seed % 3 == 2) has no insurance.
    f["veiculo_possui_seguro"] = wire::boolean(p.seed % 3 != 2);
    f["rntrc"] = wire::text(QStringLiteral("%1").arg(40000000 + p.seed * 17, 9, 10, QLatin1Char('0')));
    f["imagem_cnh"] = wire::image(doc);
    f["imagem_renavam"] = wire::image(doc);
    f["imagem_rntrc"] = wire::image(doc);
    f["imagem_seguro"] = wire::image(doc);
    f["imagem_perfil"] = wire::image(picture(p.seed, 96, 96));
    f["termos_de_uso"] = wire::boolean(true);
    f["fretes_em_analise"] = wire::textList({});
    f["firebase_messaging_token"] = wire::text(QStringLiteral("fcm-sandbox-") + p.id);
    // An approved driver holds "aprovado" and "ativo"; otherwise only "em_analise" holds.
    f["status"] = reviewStatus(now, p.approved ? QStringList{QStringLiteral("aprovado"), QStringLiteral("ativo")}
                                               : QStringList{QStringLiteral("em_analise")});
    f["dados_recebedor"] = recipient;
    return f;
}

// Adds the notification under the company's "notificacoes" collection with a generated id and
// "visualizado" false. It does not check that the company document exists, so callers check first
// when that matters.
QString notifyCompany(Services &s, const QString &companyId, const QString &tipo, const QString &titulo,
                      const QString &sentBy, const QString &objectId) {
    Json f = Json::object();
    f["tipo"] = wire::text(tipo);
    f["titulo"] = wire::text(titulo);
    f["visualizado"] = wire::boolean(false);
    f["enviado_em"] = wire::timestamp(s.nowMicros());
    f["enviado_por"] = wire::text(sentBy);
    f["enviado_para"] = wire::text(companyId);
    f["id_objeto_gerador_notificacao"] = wire::text(objectId);
    return addDocument(s, QStringLiteral("empresas/") + companyId + QStringLiteral("/notificacoes"), f);
}

} // namespace sandbox::peers
