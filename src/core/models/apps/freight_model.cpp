/*
 * Converts freights between stored documents and FreightModel. fromDocument reads each key with
 * the shared field readers, except weight and price, which go through lenientNumber, and the
 * distance, which goes through distance; nested addresses, status and payment are handed to their
 * own models. create builds a blank freight with every date set to one current instant, and toMap
 * writes all members back, id included.
 */
#include "core/models/apps/freight_model.h"

#include "core/utils/field_reader.h"

#include <cmath>

namespace core {

using namespace fields;

namespace {

// Weight and price: missing or null is 0; an integer, a floating-point value
// or a numeric text all read.
double lenientNumber(const ValueMap &m, const QString &key) {
    if (isAbsent(m, key)) return 0.0;
    const Value v = m.value(key);
    // Integers are widened to double, so an integer 1500 reads as 1500.0.
    if (v.isNumber()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
        fail(key, QStringLiteral("not a number: \"%1\"").arg(v.toString()));
    }
    // Any other kind ends here, and its name goes into the message.
    fail(key, QStringLiteral("expected number or numeric string, found %1").arg(v.kindName()));
}

// Missing, null or 0 (of either kind) reads as 0.0; any other value must be
// a floating-point value.
double distance(const ValueMap &m, const QString &key) {
    if (isAbsent(m, key)) return 0.0;
    const Value v = m.value(key);
    // An integer 0 is accepted as well as 0.0, so a freight saved with a zero integer still reads;
    // an integer 1200 fails below, while 1200.0 reads as 1200.0.
    if (v.isNumber() && v.toDouble() == 0.0) return 0.0;
    if (!v.isDouble()) fail(key, QStringLiteral("expected double, found %1").arg(v.kindName()));
    return v.toDouble();
}

} // namespace

FreightModel FreightModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        FreightModel f;
        // The id is the document's own, whatever an "id" field inside the document holds.
        f.id = document.id;
        f.protocolo = text(m, "protocolo");
        f.idEmpresa = text(m, "id_empresa");
        f.enderecoPartida = nestedMap(m, "endereco_partida", AddressModel::fromMap);
        f.enderecoDestino = nestedMap(m, "endereco_destino", AddressModel::fromMap);
        f.nomeGalpaoPartida = text(m, "nome_galpao_partida");
        f.idGalpaoPartida = text(m, "id_galpao_partida");
        f.dataInicioCarregamento = dateTime(m, "data_inicio_carregamento");
        f.dataTerminoCarregamento = dateTime(m, "data_termino_carregamento");
        // The hour fields are full date-times, read with the same reader as the dates.
        f.horaInicioCarregamento = dateTime(m, "hora_inicio_carregamento");
        f.horaTerminoCarregamento = dateTime(m, "hora_termino_carregamento");
        f.prazoMaximoDeEntrega = dateTime(m, "prazo_maximo_de_entrega");
        f.detalhesCarga = text(m, "detalhes_carga");
        f.tipoCarroceria = text(m, "tipo_carroceria");
        f.tipoCarga = text(m, "tipo_carga");
        // Both numbers accept integers and numeric texts; toMap writes them back as doubles.
        f.tara = lenientNumber(m, "tara");
        f.precoFrete = lenientNumber(m, "preco_frete");
        f.cargaEspecial = boolean(m, "carga_especial");
        f.criarVinculo = boolean(m, "criar_vinculo");
        f.cargaFechada = boolean(m, "carga_fechada");
        f.comprovanteObrigatorio = boolean(m, "comprovante_obrigatorio");
        f.statusFrete = nestedMap(m, "status_frete", FreightStatusModel::fromFiredartMap);
        f.idMotoristaResponsavel = textOr(m, "id_motorista_responsavel");
        f.nomeMotoristaResponsavel = textOr(m, "nome_motorista_responsavel");
        f.logoEmpresa = optionalImage(m, "logo_empresa");
        f.fotoCanhoto = optionalImage(m, "foto_canhoto");
        f.motoristasInteressados = textListOr(m, "motoristas_interessados");
        f.visualizacoes = integer(m, "visualizacoes");
        f.pagamento = nestedMap(m, "pagamento", OrderModel::fromFiredartMap);
        f.distanciaColetaEntrega = distance(m, "distancia_coleta_entrega");
        f.numeroNotaFiscal = textOr(m, "numero_nota_fiscal");
        return f;
    });
}

FreightModel FreightModel::create() {
    FreightModel f;
    const QDateTime now = QDateTime::currentDateTime();
    // All five dates share one instant that is read once, so they compare equal in a fresh
    // freight.
    f.dataInicioCarregamento = now;
    f.dataTerminoCarregamento = now;
    f.horaInicioCarregamento = now;
    f.horaTerminoCarregamento = now;
    f.prazoMaximoDeEntrega = now;
    // Status steps and the payment order get their own blank values.
    f.statusFrete = FreightStatusModel::create();
    f.pagamento = OrderModel::create();
    return f;
}

ValueMap FreightModel::toMap() const {
    ValueList interested;
    // The string list is converted element by element, keeping its order.
    for (const QString &d : motoristasInteressados) interested.append(d);
    // The in-memory id is written as a field, but fromDocument ignores that field and takes the
    // document id instead.
    return ValueMap{
        {"id", id},
        {"protocolo", protocolo},
        {"id_empresa", idEmpresa},
        {"endereco_partida", enderecoPartida.toMap()},
        {"endereco_destino", enderecoDestino.toMap()},
        {"nome_galpao_partida", nomeGalpaoPartida},
        {"id_galpao_partida", idGalpaoPartida},
        {"data_inicio_carregamento", dataInicioCarregamento},
        {"data_termino_carregamento", dataTerminoCarregamento},
        {"hora_inicio_carregamento", horaInicioCarregamento},
        {"hora_termino_carregamento", horaTerminoCarregamento},
        {"prazo_maximo_de_entrega", prazoMaximoDeEntrega},
        {"detalhes_carga", detalhesCarga},
        {"tipo_carroceria", tipoCarroceria},
        {"tipo_carga", tipoCarga},
        {"tara", tara},
        {"preco_frete", precoFrete},
        {"carga_especial", cargaEspecial},
        {"criar_vinculo", criarVinculo},
        {"carga_fechada", cargaFechada},
        {"comprovante_obrigatorio", comprovanteObrigatorio},
        {"status_frete", statusFrete.toMap()},
        {"id_motorista_responsavel", idMotoristaResponsavel},
        {"nome_motorista_responsavel", nomeMotoristaResponsavel},
        {"logo_empresa", imageValue(logoEmpresa)},
        {"foto_canhoto", imageValue(fotoCanhoto)},
        {"motoristas_interessados", interested},
        {"visualizacoes", visualizacoes},
        {"distancia_coleta_entrega", distanciaColetaEntrega},
        {"pagamento", pagamento.toMap()},
        {"numero_nota_fiscal", numeroNotaFiscal},
    };
}

} // namespace core
