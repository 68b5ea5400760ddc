/*
 * Holds the new-freight form's rules apart from any widget: the choice lists, the ordered checks a
 * save must pass, the conversions between typed text and numbers, and the two mappings between a
 * form and a stored freight. A dialog fills a Form with formFromFreight when editing, runs
 * firstFailure before saving, and builds the record with freightFromForm only once no check fails.
 * The date and hour formats below are shared by parsing and formatting, so a form filled from a
 * freight reads back the same values it shows.
 */
#include "app/modules/home/submodules/freight/pages/new_freight_form.h"

#include "app/modules/home/submodules/freight/pages/suggested_price_tables.h"
#include "core/services/google_maps_service.h"
#include "design_system/formatting/formatting.h"

#include <QLocale>
#include <cmath>

namespace new_freight {
namespace {

// Used both to write stored dates into the form and to read them back, so a field filled by
// formFromFreight always passes the date checks.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kHourFormat = QStringLiteral("HH:mm");

// A date or an hour the pickers wrote; a text they did not write reads as invalid.
QDate dateOf(const QString &text) { return QDate::fromString(text, kDateFormat); }
QTime hourOf(const QString &text) { return QTime::fromString(text, kHourFormat); }

QDateTime at(const QDate &day, const QTime &time) { return QDateTime(day, time); }

} // namespace

// The same list the suggested-price tables use, so a chosen cargo type is one those tables know.
const QStringList &cargoTypes() { return suggested_price::cargoTypes(); }

const QStringList &truckBodies() {
    static const QStringList items{QStringLiteral("Sider"),     QStringLiteral("Baú"),
                                   QStringLiteral("Graneleira"), QStringLiteral("Caçamba"),
                                   QStringLiteral("Bug (Container)"), QStringLiteral("Prancha"),
                                   QStringLiteral("Largatixa"),  QStringLiteral("Cargas especiais")};
    return items;
}

const QStringList &packings() {
    static const QStringList items{QStringLiteral("Batida"), QStringLiteral("Paletizada")};
    return items;
}

// Returns on the first failed check, so the order below decides which message and focus the user
// sees. Pickup warehouse comes first, then the delivery address, then dates and hours, then Tara,
// price and invoice number.
std::optional<CheckFailure> firstFailure(const Form &f, const QDate &today) {
    auto fail = [](const char *text, Control focus) { return CheckFailure{QString::fromUtf8(text), focus}; };
    const char *badWarehouse = "O Galpão escolhido possui Latitude e Longitude inválidas.";

    if (f.warehouse.id.isEmpty()) return fail("Selecione um Galpão de partida", Control::None);
    // A coordinate of exactly zero counts as unset; either one being zero gives the same message.
    if (f.warehouse.endereco.latitude == 0) return fail(badWarehouse, Control::None);
    if (f.warehouse.endereco.longitude == 0) return fail(badWarehouse, Control::None);
    if (f.cep.isEmpty()) return fail("CEP inválido ou vazio", Control::Cep);
    if (f.logradouro.isEmpty()) return fail("Preencha o Logradouro", Control::Logradouro);
    if (f.numero.isEmpty()) return fail("Preencha o Número", Control::Numero);
    if (f.bairro.isEmpty()) return fail("Preencha o Bairro", Control::Bairro);
    if (f.cidade.isEmpty()) return fail("Preencha a Cidade", Control::Cidade);
    if (f.latitude.isEmpty()) return fail("Preencha a Latitude do Local de destino", Control::Latitude);
    if (f.longitude.isEmpty()) return fail("Preencha a Longitude do Local de destino", Control::Longitude);

    // The pickers write valid dates and hours; anything else counts as not chosen.
    const QDate loadStart = dateOf(f.loadingStartDate);
    if (!loadStart.isValid()) return fail("Selecione a data inicial do carregamento", Control::LoadingStartDate);
    if (loadStart < today)
        return fail("A data inicial do carregamento não pode ser inferior ao dia de hoje", Control::LoadingStartDate);
    const QDate loadEnd = dateOf(f.loadingEndDate);
    if (!loadEnd.isValid()) return fail("Selecione a data final do carregamento", Control::LoadingEndDate);
    if (loadEnd < loadStart)
        return fail("A data final do carregamento não pode anteceder a data inicial", Control::LoadingEndDate);
    const QTime hourStart = hourOf(f.loadingStartHour);
    if (!hourStart.isValid()) return fail("Selecione a hora inicial para carregamento", Control::LoadingStartHour);
    const QTime hourEnd = hourOf(f.loadingEndHour);
    if (!hourEnd.isValid()) return fail("Selecione a hora final do carregamento", Control::LoadingEndHour);
    // Hours are compared on their own, whatever the two loading dates are.
    if (hourEnd < hourStart)
        return fail("A hora final do carregamento não pode anteceder a hora inicial", Control::LoadingEndHour);
    const QDate delivery = dateOf(f.deliveryDate);
    if (!delivery.isValid()) return fail("Selecione a data final da entrega", Control::DeliveryDate);
    if (delivery < today) return fail("A data de entrega não pode ser inferior ao dia de hoje", Control::DeliveryDate);
    if (delivery < loadStart)
        return fail("A data de entrega não pode anteceder a data inicial de carregamento", Control::DeliveryDate);
    if (delivery < loadEnd)
        return fail("A data de entrega não pode anteceder a data final de carregamento", Control::DeliveryDate);
    // The delivery hour is only checked for being set, not against the loading hours.
    if (!hourOf(f.deliveryHour).isValid()) return fail("Selecione a hora máxima para entrega", Control::DeliveryHour);

    if (f.tara.isEmpty()) return fail("Informe a Tara do frete", Control::Tara);
    bool taraOk = false;
    const double tara = QLocale::c().toDouble(f.tara, &taraOk);
    // Written as !(tara > 0) so that zero, negatives and NaN all fail here.
    if (!taraOk || !(tara > 0)) return fail("A Tara do frete deve ser maior que zero", Control::Tara);
    if (f.price.isEmpty()) return fail("Informe o preço do frete", Control::Price);
    // moneyFromText gives 0 for text that is not a number, so such a price fails with the "greater
    // than zero" message rather than the "empty" one.
    if (!(moneyFromText(f.price) > 0)) return fail("O preço do frete deve ser maior que zero", Control::Price);
    // This failure moves the focus to the receipt switch, not to the invoice number field.
    if (f.receiptRequired && f.invoiceNumber.isEmpty())
        return fail("Informe o Número da Nota Fiscal", Control::ReceiptSwitch);
    return std::nullopt;
}

double moneyFromText(const QString &text) {
    QString plain = text;
    // Every "." goes, not only thousands separators: "12,5" becomes "12.5", but "1.5" becomes
    // "15".
    plain.remove(QStringLiteral("R$ ")).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // Infinite or NaN results also fall back to 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString moneyText(double value) { return design::format::money(value); }

QString taraText(double kilograms) {
    // std::llround has no defined result for NaN or infinity, so those give an empty field
    // instead; on save an empty Tara fails the "Informe a Tara" check.
    if (!std::isfinite(kilograms)) return {};
    return QString::number(qint64(std::llround(kilograms)));
}

QString decimalText(double value) { return core::GoogleMapsBusinessService::coordinateText(value); }

std::optional<double> coordinateFromText(const QString &text) {
    QString plain = text.trimmed();
    // Typed the Brazilian way, "-23,5629" is the same decimal.
    if (!plain.contains(QLatin1Char('.'))) plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

Form formFromFreight(const core::FreightModel &freight) {
    Form f;
    const core::AddressModel &a = freight.enderecoDestino;
    f.cep = a.cep;
    f.logradouro = a.logradouro;
    // A stored number of 0 shows as "0", so the Número field is never empty after loading a
    // freight.
    f.numero = QString::number(a.numero);
    f.complemento = a.complemento;
    f.bairro = a.bairro;
    f.cidade = a.cidade;
    f.uf = a.uf;
    f.latitude = decimalText(a.latitude);
    f.longitude = decimalText(a.longitude);
    // Stored times are shown in local time, matching the local QDateTime that freightFromForm
    // builds from the same text.
    const auto local = [](const QDateTime &t) { return t.toLocalTime(); };
    f.loadingStartDate = local(freight.dataInicioCarregamento).toString(kDateFormat);
    f.loadingEndDate = local(freight.dataTerminoCarregamento).toString(kDateFormat);
    f.loadingStartHour = local(freight.horaInicioCarregamento).toString(kHourFormat);
    f.loadingEndHour = local(freight.horaTerminoCarregamento).toString(kHourFormat);
    f.deliveryDate = local(freight.prazoMaximoDeEntrega).toString(kDateFormat);
    // Delivery date and hour both come from the one deadline value.
    f.deliveryHour = local(freight.prazoMaximoDeEntrega).toString(kHourFormat);
    f.tara = taraText(freight.tara);
    f.price = moneyText(freight.precoFrete);
    f.truckBody = freight.tipoCarroceria;
    f.cargoType = freight.tipoCarga;
    f.packing = freight.detalhesCarga;
    f.specialCargo = freight.cargaEspecial;
    f.createLink = freight.criarVinculo;
    f.closedCargo = freight.cargaFechada;
    f.receiptRequired = freight.comprovanteObrigatorio;
    f.invoiceNumber = freight.numeroNotaFiscal;
    return f;
}

core::FreightModel freightFromForm(const Form &form, const core::FreightModel &edited, bool editMode,
                                   const core::CompanyModel &company, double distanceMetres, double latitude,
                                   double longitude, const QDateTime &now) {
    core::FreightModel f = core::FreightModel::create();
    // An empty id marks a new freight; only edit mode carries the edited id and protocol over.
    f.id = editMode ? edited.id : QString();
    f.protocolo = editMode ? edited.protocolo : QString();
    f.idEmpresa = company.id;
    f.enderecoPartida = form.warehouse.endereco;

    core::AddressModel to = core::AddressModel::create();
    to.cep = form.cep;
    to.logradouro = form.logradouro;
    // Non-numeric text becomes 0 here, since toInt gives 0 when it fails.
    to.numero = form.numero.toInt();
    to.complemento = form.complemento;
    to.bairro = form.bairro;
    to.cidade = form.cidade;
    to.uf = form.uf;
    // The IBGE code is always cleared, as the form has no field for it.
    to.ibge = std::nullopt;
    // Coordinates come in as doubles already read by the caller, not from the form's latitude and
    // longitude text.
    to.latitude = latitude;
    to.longitude = longitude;
    f.enderecoDestino = to;

    f.nomeGalpaoPartida = form.warehouse.nome;
    f.idGalpaoPartida = form.warehouse.id;
    const QTime loadStart = hourOf(form.loadingStartHour);
    const QTime loadEnd = hourOf(form.loadingEndHour);
    f.dataInicioCarregamento = at(dateOf(form.loadingStartDate), loadStart);
    f.dataTerminoCarregamento = at(dateOf(form.loadingEndDate), loadEnd);
    // The hour fields keep only the time of day, pinned to 1970-01-01.
    f.horaInicioCarregamento = at(QDate(1970, 1, 1), loadStart);
    f.horaTerminoCarregamento = at(QDate(1970, 1, 1), loadEnd);
    f.prazoMaximoDeEntrega = at(dateOf(form.deliveryDate), hourOf(form.deliveryHour));
    f.detalhesCarga = form.packing;
    f.tipoCarroceria = form.truckBody;
    f.tipoCarga = form.cargoType;
    // An untouched Tara keeps the stored weight, fraction included.
    f.tara = editMode && form.tara == taraText(edited.tara) ? edited.tara : QLocale::c().toDouble(form.tara);
    f.precoFrete = moneyFromText(form.price);
    f.cargaEspecial = form.specialCargo;
    f.criarVinculo = form.createLink;
    f.cargaFechada = form.closedCargo;
    f.comprovanteObrigatorio = form.receiptRequired;

    if (editMode) {
        f.statusFrete = edited.statusFrete;
    } else {
        core::FreightStatusModel status = core::FreightStatusModel::create();
        // Each of the nine history steps starts not done, stamped with now and without a note,
        // before publicado is marked done.
        for (core::FreightStatusItemModel *item :
             {&status.publicado, &status.vinculado, &status.motoristaConfirmado, &status.motoristaChegouAoArmazem,
              &status.coletaRealizada, &status.pagamentoRealizado, &status.entregaIniciada,
              &status.entregaRealizada, &status.finalizado}) {
            item->situacao = false;
            item->modificadoEm = now;
            item->observacao = QString();
        }
        status.publicado.situacao = true;
        f.statusFrete = status;
    }
    // Driver, stub photo, interested drivers, views and payment are reset in both modes.
    f.idMotoristaResponsavel = QString();
    f.nomeMotoristaResponsavel = QString();
    f.logoEmpresa = company.logoEmpresa;
    f.fotoCanhoto = QByteArray();
    f.motoristasInteressados = {};
    f.visualizacoes = 0;
    f.pagamento = core::OrderModel::create();
    f.distanciaColetaEntrega = distanceMetres;
    f.numeroNotaFiscal = form.invoiceNumber;
    return f;
}

} // namespace new_freight
