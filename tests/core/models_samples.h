/*
 * Builds the sample records and stored maps that the record tests share. Each record builder
 * starts from the type's create() defaults and sets the fields the tests look at. Date-times come
 * from at(), so they keep whole minutes through millisecond timestamps. The map builders give
 * documents in the stored form other writers produce: a driver document, a status entry, an
 * address and a stored payment. paymentSettings holds only the platform recipient, so an order's
 * split uses whatever percentages toApiMap takes when none are set.
 */
#pragma once

// Sample records and documents shared by the record tests.

#include "core/models/apps/company_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/payments/order_model.h"
#include "platform/settings/settings.h"

#include "models_fixtures.h"

namespace models_fixtures {

using namespace core;

// Fills nearly every company field so the database round trip in the sandbox test covers them.
// These include nested status entries, binary logo and document bytes, and a list of freight
// protocols.
inline CompanyModel sampleCompany() {
    CompanyModel c = CompanyModel::create();
    c.id = "11222333000181";
    c.cnpj = "11.222.333/0001-81";
    c.razaoSocial = "Transportes Araucária Ltda";
    c.inscricaoEstadual = "123.456.789";
    c.dataAbertura = at(2010, 3, 15);
    c.telefoneEmpresa = "(41) 3333-4444";
    c.estado = "PR";
    c.ramoEmpresa = "Alimentos";
    c.endereco.cep = "80010-000";
    c.endereco.logradouro = "Rua XV de Novembro";
    c.endereco.numero = 100;
    c.endereco.bairro = "Centro";
    c.endereco.cidade = "Curitiba";
    c.endereco.uf = "PR";
    c.endereco.ibge = "4106902";
    c.endereco.latitude = -25.43;
    c.endereco.longitude = -49.27;
    c.logoEmpresa = QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10);
    c.responsavel.nome = "Ana Souza";
    c.responsavel.email = "ana@araucaria.com.br";
    c.responsavel.telefone = "(41) 99999-8888";
    c.responsavel.cpf = "529.982.247-25";
    // The person's company number is the company's own, in the same formatting.
    c.responsavel.cnpjEmpresa = c.cnpj;
    c.responsavel.administrador = true;
    c.responsavel.documentoFrente = QByteArray(3000, '\x7f');
    c.politicasDePrivacidade = true;
    c.termosDeUso = true;
    c.protocolosFretes = {"0123456780", "8765432100"};
    c.situacaoCadastral.emAnalise.situacao = true;
    c.situacaoCadastral.emAnalise.modificadoEm = at(2024, 5, 7, 10, 30);
    c.situacaoCadastral.rejeitado.observacao = "Documento ilegível";
    c.situacaoCadastral.rejeitado.modificadoEm = at(2024, 5, 6);
    c.situacaoCadastral.rejeitado.modificadoPor = {"revisor@drovana.com.br", "Revisor", "111.444.777-35"};
    // The second rejected-document entry has an empty second part, so empty text must survive the
    // round trip.
    c.situacaoCadastral.rejeitado.documentosRejeitados = {{"cnpj", "CNPJ"}, {"documento_frente", ""}};
    // The remaining status entries also get a time from at(), so they compare equal after reading
    // back.
    for (auto *item : {&c.situacaoCadastral.aprovado, &c.situacaoCadastral.ativo, &c.situacaoCadastral.inativo,
                       &c.situacaoCadastral.bloqueado, &c.situacaoCadastral.dadosIncompletos})
        item->modificadoEm = at(2024, 1, 1);
    return c;
}

// Builds an address with a fixed street, number 12 and district, plus the given postal code, city
// and coordinates.
inline AddressModel sampleAddress(const char *cep, const char *city, double lat, double lng) {
    AddressModel a = AddressModel::create();
    a.cep = cep;
    a.logradouro = "Rua A";
    a.numero = 12;
    a.bairro = "Centro";
    a.cidade = city;
    a.uf = "PR";
    // ibge is left empty; the freight test expects it to be written as null.
    a.ibge = std::nullopt;
    a.latitude = lat;
    a.longitude = lng;
    return a;
}

// Fills the freight used by the freight, payment and sandbox tests; the freight test checks its
// stored form key by key.
inline FreightModel sampleFreight() {
    FreightModel f = FreightModel::create();
    f.id = "frete-1";
    f.protocolo = "0123456780";
    f.idEmpresa = "11222333000181";
    f.enderecoPartida = sampleAddress("80010-000", "Curitiba", -25.43, -49.27);
    f.enderecoDestino = sampleAddress("01001-000", "São Paulo", -23.55, -46.63);
    f.nomeGalpaoPartida = "Galpão 1";
    f.idGalpaoPartida = "g1";
    f.dataInicioCarregamento = at(2024, 6, 1);
    f.dataTerminoCarregamento = at(2024, 6, 2);
    f.horaInicioCarregamento = at(2024, 6, 1, 8);
    f.horaTerminoCarregamento = at(2024, 6, 1, 17, 30);
    f.prazoMaximoDeEntrega = at(2024, 6, 10);
    f.detalhesCarga = "Paletizada";
    f.tipoCarroceria = "Baú";
    f.tipoCarga = "Carga seca";
    // Whole amounts are given as doubles, and the freight test checks they are still stored as
    // doubles.
    f.tara = 12000.0;
    f.precoFrete = 1500.0;
    f.cargaEspecial = true;
    f.comprovanteObrigatorio = true;
    f.statusFrete.publicado = {true, at(2024, 5, 30, 9), ""};
    f.statusFrete.finalizado = {false, at(2024, 6, 9), "aguardando_repasse"};
    // The other status entries get a time so every one of them has a date-time to compare.
    for (auto *s : {&f.statusFrete.vinculado, &f.statusFrete.motoristaConfirmado, &f.statusFrete.motoristaChegouAoArmazem,
                    &f.statusFrete.coletaRealizada, &f.statusFrete.pagamentoRealizado, &f.statusFrete.entregaIniciada,
                    &f.statusFrete.entregaRealizada})
        s->modificadoEm = at(2024, 5, 30);
    f.idMotoristaResponsavel = "motorista-1";
    f.nomeMotoristaResponsavel = "João";
    // The logo contains zero bytes, so the round trip must keep them.
    f.logoEmpresa = QByteArray("\x00\x01\x02logo", 7);
    // 5000 bytes of one non-text value keep the picture large and binary.
    f.fotoCanhoto = QByteArray(5000, '\xee');
    f.motoristasInteressados = {"motorista-1", "motorista-2"};
    // The view count is an integer and is stored as one, while distance, tare and price are
    // doubles.
    f.visualizacoes = 42;
    f.distanciaColetaEntrega = 408000.0;
    // Only a few payment fields are set and the rest keep their create() values. That is why its
    // customer address reads back with line_1 "0, , , ".
    f.pagamento.freightId = "frete-1";
    f.pagamento.status = "pending";
    f.pagamento.lastTransaction.expiresAt = at(2024, 6, 2);
    f.numeroNotaFiscal = "NF-123";
    return f;
}

// An address in stored form, with the number as an integer and ibge as text.
inline ValueMap addressMap() {
    return ValueMap{{"cep", "80010-000"}, {"logradouro", "Rua XV"}, {"numero", 10}, {"complemento", ""},
                    {"bairro", "Centro"}, {"cidade", "Curitiba"},   {"uf", "PR"},    {"ibge", "4106902"},
                    {"latitude", -25.4}, {"longitude", -49.2}};
}

// One status entry in stored form with every key present, including an empty rejected-documents
// list and an empty modifier.
inline ValueMap statusItem() {
    return ValueMap{{"situacao", false},
                    {"modificado_em", at(2024, 1, 1)},
                    {"observacao", ""},
                    {"documentos_rejeitados", ValueList{}},
                    {"modificado_por", ValueMap{{"nome", ""}, {"email", ""}, {"cpf", ""}}}};
}

// A driver document as the drivers' application writes it.
inline ValueMap driverMap() {
    // All seven status entries are given the same default entry.
    ValueMap status;
    for (const char *k : {"aprovado", "rejeitado", "ativo", "inativo", "bloqueado", "dados_incompletos", "em_analise"})
        status.insert(k, statusItem());
    // The driver's stored forms differ from the in-memory ones. The CPF is bare digits and reads
    // back formatted, and images are Base64 text. The vehicle year is the text of a count of
    // seconds since the epoch, read as a date-time.
    return ValueMap{
        {"cpf", "52998224725"},
        {"email", "joao@motorista.com"},
        {"nome", "João Motorista"},
        {"data_nascimento", at(1985, 2, 3)},
        {"cnh", "12345678900"},
        {"cnpj", "11222333000181"},
        {"inscricao_estadual", "ISENTO"},
        {"inscricao_municipal", ""},
        {"telefone", "(41) 98888-7777"},
        {"endereco", addressMap()},
        {"veiculo", ValueMap{{"categoria", "Pesado"}, {"tara", 8000}, {"carroceria", "Baú"}, {"renavam", "123"},
                             {"placa", "ABC1D23"}, {"chassi", "9BW"}, {"modelo", "FH 540"},
                             {"ano", "1262304000"}, {"quilometragem", "150000"}}},
        {"veiculo_possui_seguro", true},
        {"rntrc", "RNTRC1"},
        {"imagem_cnh", QString::fromLatin1(QByteArray("cnh").toBase64())},
        {"imagem_perfil", QString::fromLatin1(QByteArray("perfil").toBase64())},
        {"termos_de_uso", true},
        {"fretes_em_analise", ValueList{Value("f1"), Value("f2")}},
        {"firebase_messaging_token", "token-1"},
        {"status", status},
        {"dados_recebedor", ValueMap{{"id", "rp_1234567890123456"},
                                     {"name", "João"},
                                     {"default_bank_account", ValueMap{{"bank", "001"}, {"status", "active"}}}}},
    };
}

// The customer's document and home phone carry punctuation while the mobile phone does not. The
// writers' reduction to digits therefore shows on one and changes nothing on the other.
inline OrderModel sampleOrder() {
    OrderModel o = OrderModel::create();
    o.closed = true;
    // The item's values reach the request as code, description, amount 150000 and quantity 1.
    o.item = {"frete-1", "Frete 0123456780", 150000, 1};
    o.customer.name = "Ana Souza";
    o.customer.email = "ana@araucaria.com.br";
    o.customer.code = "11222333000181";
    o.customer.document = "529.982.247-25";
    o.customer.type = "individual";
    o.customer.documentType = "CPF";
    o.customer.address.numero = 12;
    o.customer.address.logradouro = "Rua A";
    o.customer.address.bairro = "Centro";
    o.customer.address.complemento = "Sala 2";
    o.customer.address.cep = "80010-000";
    o.customer.address.cidade = "Curitiba";
    o.customer.address.uf = "PR";
    // Country code, number and area code are written as "55", "33334444" and "41".
    o.customer.homePhone = {"+55", "3333-4444", "(41)"};
    o.customer.mobilePhone = {"55", "99999-8888", "41"};
    o.recipientId = "rp_driver0000000001";
    o.freightId = "frete-1";
    return o;
}

// Sets only the platform recipient id; no percentages are set.
inline platform::Settings paymentSettings() {
    platform::Settings s;
    s.set(platform::keys::pagarmePlatformRecipientId, "rp_platform00000001");
    return s;
}

// A "pagamento" as the platform's back end stores it after the order.
inline ValueMap storedPayment() {
    // The back end's form has the document in digits and line_1 as already-built text. expires_at
    // is a date-time value rather than text, the freight id sits inside metadata, and there is no
    // item.
    return ValueMap{
        {"status", "pending"},
        {"closed", true},
        {"metadata", ValueMap{{"freight_id", "frete-1"}}},
        {"customer",
         ValueMap{{"id", "cus_1"},
                  {"name", "Ana Souza"},
                  {"email", "ana@araucaria.com.br"},
                  {"code", "11222333000181"},
                  {"document", "52998224725"},
                  {"type", "individual"},
                  {"document_type", "CPF"},
                  {"address", ValueMap{{"line_1", "12, Rua A, Centro, "},
                                       {"line_2", "Sala 2"},
                                       {"zip_code", "80010-000"},
                                       {"city", "Curitiba"},
                                       {"state", "PR"},
                                       {"country", "BR"}}},
                  {"phones", ValueMap{{"home_phone", ValueMap{{"country_code", "55"}, {"number", "33334444"}, {"area_code", "41"}}},
                                      {"mobile_phone", ValueMap{{"country_code", "55"}, {"number", "999998888"}, {"area_code", "41"}}}}},
                  {"metadata", ValueMap{{"company", "Drovana"}}}}},
        {"last_transaction", ValueMap{{"id", "tran_1"},
                                      {"qr_code", "00020101021226..."},
                                      {"qr_code_url", "https://api.pagar.me/qr/tran_1.png"},
                                      {"expires_at", at(2024, 6, 2, 10)},
                                      {"transaction_type", "pix"},
                                      {"status", "waiting_payment"}}},
        {"recipient_id", "rp_driver0000000001"},
    };
}

} // namespace models_fixtures
