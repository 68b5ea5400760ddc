#include "app/modules/home/submodules/freight/repository/freight_repository.h"

#include "core/models/apps/company_model.h"
#include "core/models/payments/order_model.h"
#include "core/services/push_notifications.h"
#include "core/utils/data_generator_util.h"
#include "core/utils/data_tools.h"
#include "core/utils/field_reader.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <memory>
#include <optional>

using core::CompanyModel;
using core::DataGenerator;
using core::DataTools;
using core::DriverModel;
using core::FreightModel;
using core::FreightStatusItemModel;
using core::FreightStatusModel;
using platform::Result;
using platform::firestore::CollectionReference;
using platform::firestore::Document;
using platform::firestore::DocumentReference;
using platform::firestore::Transaction;
using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;

namespace {

const QString kProtocols = QStringLiteral("protocolos_fretes");
const QString kUnderAnalysis = QStringLiteral("fretes_em_analise");
const QString kInProgress = QStringLiteral("fretes_em_andamento");
const QString kRatings = QStringLiteral("avaliacoes");
const QString kCompanyId = QStringLiteral("id_empresa");
const QString kDriverId = QStringLiteral("id_motorista_responsavel");
const QString kDriverName = QStringLiteral("nome_motorista_responsavel");
const QString kStatus = QStringLiteral("status_frete");

QString statusPath(const char *step) { return kStatus + QLatin1Char('.') + QLatin1String(step); }

ValueList textValues(const QStringList &texts) {
    ValueList list;
    list.reserve(texts.size());
    for (const QString &t : texts) list.append(Value(t));
    return list;
}

DocumentReference copyOf(const FiredartRefs &refs, const QString &driverId, const QString &freightId) {
    return refs.driversRef.document(driverId).collection(kInProgress).document(freightId);
}

// The company's stored protocols; a record without the list is malformed.
QStringList protocolsOf(const Document &company) {
    return core::fields::textList(company.fields, kProtocols);
}

} // namespace

FreightRepository::FreightRepository(FiredartRefs refs, Clock clock) : _refs(std::move(refs)), _clock(std::move(clock)) {}

QDateTime FreightRepository::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

FreightStatusItemModel FreightRepository::doneNow() const { return FreightStatusItemModel{true, now(), QString()}; }

QString FreightRepository::linkedMessageBody(const QString &corporateName, const QString &protocol) {
    return QStringLiteral("A empresa ") + corporateName + QStringLiteral(" escolheu você para realizar o frete ") + protocol
           + QStringLiteral(".");
}

const QStringList &FreightRepository::keysOwnedElsewhere() {
    static const QStringList keys = {
        kStatus,
        kDriverId,
        kDriverName,
        QStringLiteral("foto_canhoto"),
        QStringLiteral("motoristas_interessados"),
        QStringLiteral("visualizacoes"),
        QStringLiteral("pagamento"),
    };
    return keys;
}

// ---- Reading

QCoro::Task<QList<FreightModel>> FreightRepository::getFreightList(QString companyId) {
    const auto query = _refs.freightsRef.whereEqualTo(kCompanyId, companyId);
    const QList<Document> docs = co_await query.get();
    co_return core::fields::readEach<FreightModel>(docs);
}

QCoro::Task<FreightModel> FreightRepository::getAFreight(QString freightId) {
    const auto ref = _refs.freightsRef.document(freightId);
    std::optional<Document> doc;
    try {
        doc = co_await ref.get();
    } catch (const platform::NotFoundError &) {
        co_return FreightModel::create();
    }
    co_return FreightModel::fromDocument(*doc);
}

QCoro::Task<FreightModel> FreightRepository::getACompanyFreight(QString companyId, QString freightId) {
    const FreightModel freight = co_await getAFreight(std::move(freightId));
    if (companyId.isEmpty() || freight.idEmpresa != companyId) co_return FreightModel::create();
    co_return freight;
}

platform::Stream<FreightStatusModel> FreightRepository::streamFreightStatus(const QString &freightId) const {
    return _refs.freightsRef.document(freightId).stream().map(
        [](const Document &d) { return FreightModel::fromDocument(d).statusFrete; });
}

platform::Stream<FreightModel> FreightRepository::streamFreightData(const QString &freightId) const {
    return _refs.freightsRef.document(freightId).stream().map([](const Document &d) { return FreightModel::fromDocument(d); });
}

// The stored responsible driver's name stands: the lists never read the
// drivers, so one malformed driver record cannot empty a list.
QCoro::Task<QList<FreightModel>> FreightRepository::listByState(QString companyId, Listing listing) {
    const auto query = _refs.freightsRef.whereEqualTo(kCompanyId, companyId);
    const QList<Document> docs = co_await query.get();
    QList<FreightModel> kept;
    for (const FreightModel &f : core::fields::readEach<FreightModel>(docs)) {
        const FreightStatusModel &s = f.statusFrete;
        bool keep = false;
        switch (listing) {
        case Listing::Available: keep = s.publicado.situacao && !s.vinculado.situacao; break;
        case Listing::InProgress: keep = s.publicado.situacao && s.vinculado.situacao && !s.finalizado.situacao; break;
        case Listing::Finished:
            keep = s.finalizado.situacao && s.finalizado.observacao == QLatin1String("repasse_realizado");
            break;
        }
        if (keep) kept.append(f);
    }
    co_return kept;
}

QCoro::Task<QList<FreightModel>> FreightRepository::getAvailableFreights(QString companyId) {
    return listByState(std::move(companyId), Listing::Available);
}

QCoro::Task<QList<FreightModel>> FreightRepository::getInProgressFreight(QString companyId) {
    return listByState(std::move(companyId), Listing::InProgress);
}

QCoro::Task<QList<FreightModel>> FreightRepository::getFinishedFreights(QString companyId) {
    return listByState(std::move(companyId), Listing::Finished);
}

// ---- Creating and updating

QCoro::Task<Result<bool>> FreightRepository::createFreight(QString companyId, FreightModel freight) {
    const FiredartRefs refs = _refs;
    const DocumentReference company = refs.companiesRef.document(DataTools::getOnlyNumbers(companyId));
    // Reading the list and writing it back with the new freight in one
    // transaction: two freights created at once by two users of the company
    // both keep their protocol, and a freight never exists without its
    // protocol in the list.
    auto body = [company, refs, &freight](Transaction &tx) -> QCoro::Task<void> {
        const Document stored = co_await tx.get(company);
        QStringList protocols = protocolsOf(stored);
        QString protocol = DataGenerator::protocolGenerator();
        while (protocols.contains(protocol)) protocol = DataGenerator::protocolGenerator();
        protocols.append(protocol);
        freight.protocolo = protocol;
        tx.create(refs.freightsRef.newDocument(), freight.toMap());
        tx.update(company, {{kProtocols, textValues(protocols)}});
    };
    try {
        co_await refs.db().runTransaction(body);
    } catch (const platform::DecodeError &) {
        throw; // a malformed company record is not an expected failure
    } catch (const platform::PlatformError &e) {
        co_return Result<bool>::failure(freight_errors::textFor(e, "creating the freight"));
    }
    co_return true;
}

QCoro::Task<void> FreightRepository::updateFreight(FreightModel freight) {
    const auto ref = _refs.freightsRef.document(freight.id);
    ValueMap fields = freight.toMap();
    for (const QString &key : keysOwnedElsewhere()) fields.remove(key);
    co_await ref.update(fields);
}

// ---- Linking and unlinking

const QString FreightRepository::kTakenByAnother = QStringLiteral("Este frete já está vinculado a outro motorista.");
const QString FreightRepository::kDriverNotApproved =
    QStringLiteral("Este motorista não está aprovado e não pode ser vinculado.");
const QString FreightRepository::kDriverNotInterested = QStringLiteral("Este motorista não demonstrou interesse neste frete.");
const QString FreightRepository::kLinkedCannotDelete =
    QStringLiteral("Este frete já está vinculado a um motorista e não pode ser excluído.");

QCoro::Task<void> FreightRepository::addDriverToFreight(DriverModel driver) {
    const FiredartRefs refs = _refs;
    const FreightStatusItemModel linkedAt = doneNow();
    const FreightModel current = driver.currentFreight;
    const DocumentReference freightRef = refs.freightsRef.document(current.id);
    const DocumentReference driverRef = refs.driversRef.document(driver.id);
    const DocumentReference copy = copyOf(refs, driver.id, current.id);

    // The freight and the driver's copy change together, and only the keys
    // linking owns are written to the freight. The checks read what is
    // stored now: two screens linking at once cannot both win, since the
    // later commit sees the freight changed, starts over and is refused.
    bool alreadyHis = false;
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        alreadyHis = false;
        const Document stored = co_await tx.get(freightRef);
        FreightModel freight = FreightModel::fromDocument(stored);
        if (!freight.idMotoristaResponsavel.isEmpty()) {
            if (freight.idMotoristaResponsavel != driver.id) throw FreightRefused(kTakenByAnother);
            alreadyHis = true;
            co_return;
        }
        const std::optional<Document> driverDoc = co_await tx.find(driverRef);
        if (!driverDoc || !DriverModel::fromDocument(*driverDoc).status.aprovado.situacao)
            throw FreightRefused(kDriverNotApproved);
        if (!freight.motoristasInteressados.contains(driver.id)) throw FreightRefused(kDriverNotInterested);
        freight.statusFrete.vinculado.situacao = true;
        freight.statusFrete.vinculado.modificadoEm = linkedAt.modificadoEm;
        freight.idMotoristaResponsavel = driver.id;
        freight.nomeMotoristaResponsavel = driver.nome;
        tx.update(freightRef, {{statusPath("vinculado"), Value(freight.statusFrete.vinculado.toMap())},
                               {kDriverId, driver.id},
                               {kDriverName, driver.nome}});
        tx.set(copy, freight.toMap());
    };
    co_await refs.db().runTransaction(body);
    if (alreadyHis) co_return;

    const DocumentReference companyRef = refs.companiesRef.document(current.idEmpresa);
    const Document companyDoc = co_await companyRef.get();
    const CompanyModel company = CompanyModel::fromDocument(companyDoc);
    const core::PushNotifications push;
    co_await push.sendDriverLinkedNotification(linkedMessageBody(company.razaoSocial, current.protocolo),
                                               driver.firebaseMessagingToken);
}

QString FreightRepository::unlinkRefusal(const FreightModel &freight, const QString &driverId) {
    const FreightStatusModel &s = freight.statusFrete;
    if (freight.idMotoristaResponsavel != driverId)
        return QStringLiteral("Este frete não está vinculado a este motorista.");
    if (s.finalizado.situacao) return QStringLiteral("Não é possível desvincular um motorista de um frete finalizado!");
    if (s.entregaRealizada.situacao) return QStringLiteral("Não é possível desvincular um motorista de um frete já entregue!");
    const auto paid = QLatin1String("paid");
    if (s.pagamentoRealizado.situacao || freight.pagamento.status == paid || freight.pagamento.lastTransaction.status == paid)
        return QStringLiteral("Não é possível desvincular um motorista de um frete já pago!");
    if (s.coletaRealizada.situacao) return QStringLiteral("Não é possível desvincular um motorista depois da coleta da carga!");
    return {};
}

QCoro::Task<void> FreightRepository::removeDriverFromFreight(DriverModel driver) {
    const FiredartRefs refs = _refs;
    const QDateTime at = now();
    const QString freightId = driver.currentFreight.id;
    const DocumentReference freightRef = refs.freightsRef.document(freightId);
    const DocumentReference driverRef = refs.driversRef.document(driver.id);
    const DocumentReference copy = copyOf(refs, driver.id, freightId);

    std::optional<FreightModel> changed;
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        changed.reset(); // a retried attempt starts over
        const std::optional<Document> stored = co_await tx.find(freightRef);
        if (!stored) co_return;
        FreightModel freight = FreightModel::fromDocument(*stored);
        // Decided on the freight as stored now, never on the caller's copy.
        if (const QString refusal = unlinkRefusal(freight, driver.id); !refusal.isEmpty()) throw FreightRefused(refusal);
        const std::optional<Document> driverDoc = co_await tx.find(driverRef);

        FreightStatusModel fresh = FreightStatusModel::create();
        for (FreightStatusItemModel *item :
             {&fresh.vinculado, &fresh.motoristaConfirmado, &fresh.motoristaChegouAoArmazem, &fresh.coletaRealizada,
              &fresh.pagamentoRealizado, &fresh.entregaIniciada, &fresh.entregaRealizada, &fresh.finalizado})
            *item = FreightStatusItemModel{false, at, QString()};
        fresh.publicado = freight.statusFrete.publicado;
        freight.statusFrete = fresh;
        freight.idMotoristaResponsavel.clear();
        freight.nomeMotoristaResponsavel.clear();
        freight.motoristasInteressados.removeAll(driver.id);

        if (driverDoc) {
            QStringList asked = core::fields::textListOr(driverDoc->fields, kUnderAnalysis);
            asked.removeAll(freightId);
            tx.update(driverRef, {{kUnderAnalysis, textValues(asked)}});
            tx.remove(copy);
        }
        // "pagamento" is left alone: an order not paid yet must still name
        // its freight when the back end matches a late payment.
        tx.update(freightRef, {{kStatus, Value(freight.statusFrete.toMap())},
                               {kDriverId, QString()},
                               {kDriverName, QString()},
                               {QStringLiteral("motoristas_interessados"), textValues(freight.motoristasInteressados)}});
        changed = freight;
    };
    co_await refs.db().runTransaction(body);
    if (!changed) co_return;

    const core::PushNotifications push;
    co_await push.sendDriverRemovedNotification(*changed, driver.firebaseMessagingToken);
}

QCoro::Task<bool> FreightRepository::storePaymentOrder(QString freightId, core::OrderModel order) {
    const FiredartRefs refs = _refs;
    const DocumentReference freightRef = refs.freightsRef.document(freightId);
    bool stored = false;
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        stored = false;
        const Document doc = co_await tx.get(freightRef);
        const FreightModel freight = FreightModel::fromDocument(doc);
        if (!freight.pagamento.lastTransaction.qrCode.isEmpty() || freight.pagamento.closed) co_return;
        tx.update(freightRef, {{QStringLiteral("pagamento"), Value(order.toMap())}});
        stored = true;
    };
    co_await refs.db().runTransaction(body);
    co_return stored;
}

// ---- Status steps

QCoro::Task<void> FreightRepository::confirmCargoCollected(QString freightId, FreightStatusModel &status) {
    status.coletaRealizada = doneNow();
    const ValueMap paths{{statusPath("coleta_realizada"), Value(status.coletaRealizada.toMap())}};
    const auto ref = _refs.freightsRef.document(freightId);
    co_await ref.update(paths);
}

QCoro::Task<void> FreightRepository::startDeliveryRoute(QString freightId, FreightStatusModel &status) {
    status.entregaIniciada = doneNow();
    const ValueMap paths{{statusPath("entrega_iniciada"), Value(status.entregaIniciada.toMap())}};
    const auto ref = _refs.freightsRef.document(freightId);
    co_await ref.update(paths);
}

QCoro::Task<void> FreightRepository::confirmCargoDelivered(QString driverId, QString freightId, FreightStatusModel &status) {
    const QDateTime at = now();
    status.entregaRealizada = FreightStatusItemModel{true, at, QString()};
    status.finalizado = FreightStatusItemModel{false, at, QStringLiteral("aguardando_repasse")};
    const ValueMap paths{{statusPath("entrega_realizada"), Value(status.entregaRealizada.toMap())},
                         {statusPath("finalizado"), Value(status.finalizado.toMap())}};
    const FiredartRefs refs = _refs;
    const auto ref = refs.freightsRef.document(freightId);
    co_await ref.update(paths);

    const Document stored = co_await ref.get();
    ValueMap copyFields = stored.fields;
    // The freight document keeps "id" as it was created (""); the copy names its freight.
    copyFields.insert(QStringLiteral("id"), freightId);
    const auto copy = copyOf(refs, driverId, freightId);
    co_await copy.update(copyFields);
}

// ---- Deleting

QCoro::Task<void> FreightRepository::deleteFreight(FreightModel freight) {
    const FiredartRefs refs = _refs;
    const QString freightId = freight.id;
    const QString protocol = freight.protocolo;
    const DocumentReference freightRef = refs.freightsRef.document(freightId);
    const DocumentReference companyRef = refs.companiesRef.document(freight.idEmpresa);

    // Only the drivers who asked for it, every match (a whole-collection read
    // stops at 1024 documents).
    const auto askedBy = refs.driversRef.whereArrayContains(kUnderAnalysis, freightId);
    const QList<Document> drivers = co_await askedBy.get();

    // The drivers' lists, the company's protocols and the freight change in
    // one commit: a deletion that fails takes nothing away, and one that
    // succeeds leaves no driver asking for a freight that is gone.
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        const std::optional<Document> stored = co_await tx.find(freightRef);
        if (!stored) co_return;
        // A driver linked meanwhile (on another computer) keeps the freight.
        if (FreightModel::fromDocument(*stored).statusFrete.vinculado.situacao) throw FreightRefused(kLinkedCannotDelete);
        std::vector<std::pair<DocumentReference, QStringList>> lists;
        for (const Document &d : drivers) {
            const DocumentReference driverRef = refs.driversRef.document(d.id);
            const std::optional<Document> driverDoc = co_await tx.find(driverRef);
            if (!driverDoc) continue;
            QStringList asked = core::fields::textListOr(driverDoc->fields, kUnderAnalysis);
            if (!asked.contains(freightId)) continue;
            asked.removeAll(freightId);
            lists.emplace_back(driverRef, asked);
        }
        const Document company = co_await tx.get(companyRef);
        CompanyModel::fromDocument(company); // a malformed company record stops the deletion here
        QStringList protocols = protocolsOf(company);

        for (const auto &[driverRef, asked] : lists) tx.update(driverRef, {{kUnderAnalysis, textValues(asked)}});
        if (protocols.contains(protocol)) {
            protocols.removeAll(protocol);
            tx.update(companyRef, {{kProtocols, textValues(protocols)}});
        }
        tx.remove(freightRef);
    };
    co_await refs.db().runTransaction(body);
}

// ---- Ratings

QCoro::Task<QList<double>> FreightRepository::ratingsOf(CollectionReference ratings) {
    const QList<Document> docs = co_await ratings.get();
    QList<double> values;
    values.reserve(docs.size());
    for (const Document &d : docs) values.append(core::fields::number(d.fields, QStringLiteral("ratings")));
    co_return values;
}

QCoro::Task<QList<double>> FreightRepository::fetchCompanyRatings(QString companyId) {
    return ratingsOf(_refs.companiesRef.document(companyId).collection(kRatings));
}

QCoro::Task<QList<double>> FreightRepository::fetchDriverRatings(QString driverId) {
    return ratingsOf(_refs.driversRef.document(driverId).collection(kRatings));
}

QCoro::Task<void> FreightRepository::addRatingToDriver(QString driverId, QString message, double rating) {
    const auto ratings = _refs.driversRef.document(driverId).collection(kRatings);
    const ValueMap fields{{QStringLiteral("ratings"), rating}, {QStringLiteral("messages"), message}};
    co_await ratings.add(fields);
}
