/*
 * Declares the freight record: route addresses and origin warehouse, loading window and deadline,
 * cargo description, weight, price and distance, flags, the nine-step status, the responsible
 * driver, images, interested drivers, view count, payment order and invoice number.
 */
#pragma once

#include "core/models/apps/address_model.h"
#include "core/models/apps/freight_status_model.h"
#include "core/models/payments/order_model.h"
#include "platform/firestore/document.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace core {

// One freight of "fretes" (also copied under the linked driver).
class FreightModel {
public:
    QString id; // always the document id when read
    QString protocolo;
    QString idEmpresa;
    AddressModel enderecoPartida;
    AddressModel enderecoDestino;
    QString nomeGalpaoPartida;
    QString idGalpaoPartida;
    QDateTime dataInicioCarregamento;
    QDateTime dataTerminoCarregamento;
    // These hold full date-times like the dates above; create sets all five to one instant.
    QDateTime horaInicioCarregamento;
    QDateTime horaTerminoCarregamento;
    QDateTime prazoMaximoDeEntrega;
    QString detalhesCarga;
    QString tipoCarroceria;
    QString tipoCarga;
    double tara = 0.0; // kilograms
    double precoFrete = 0.0; // reais
    bool cargaEspecial = false;
    bool criarVinculo = false;
    bool cargaFechada = false;
    bool comprovanteObrigatorio = false;
    FreightStatusModel statusFrete;
    QString idMotoristaResponsavel;
    QString nomeMotoristaResponsavel;
    QByteArray logoEmpresa;
    QByteArray fotoCanhoto;
    // Written as a list of texts and read back in the same order.
    QStringList motoristasInteressados;
    // Read with the integer reader, not the lenient number reader.
    qint64 visualizacoes = 0;
    double distanciaColetaEntrega = 0.0; // metres
    OrderModel pagamento;
    QString numeroNotaFiscal;

    static FreightModel fromDocument(const platform::firestore::Document &document);
    static FreightModel create();
    // Writes "id" too, with the in-memory id.
    platform::firestore::ValueMap toMap() const;

    // Compares all members, including the nested status, addresses, payment and the image bytes.
    bool operator==(const FreightModel &) const = default;
};

} // namespace core
