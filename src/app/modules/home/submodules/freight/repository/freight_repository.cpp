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
    const std::optional<Document> doc = co_await ref.find();
    co_return doc ? FreightModel::fromDocument(*doc) : FreightModel::create();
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
    for (const FreightModel &f : core::fields::readEach<FreightModel>(docs))
        if (inListing(f, listing)) kept.append(f);
    co_return kept;
}

bool FreightRepository::inListing(const FreightModel &freight, Listing listing) {
    const FreightStatusModel &s = freight.statusFrete;
    switch (listing) {
    case Listing::Available: return s.publicado.situacao && !s.vinculado.situacao;
    case Listing::InProgress: return s.publicado.situacao && s.vinculado.situacao && !s.finalizado.situacao;
    case Listing::Finished: return s.finalizado.situacao && s.finalizado.observacao == QLatin1String("repasse_realizado");
    }
    return false;
}

platform::Stream<QList<Document>> FreightRepository::streamCompanyFreights(const QString &companyId) const {
    return _refs.freightsRef.whereEqualTo(kCompanyId, companyId).stream();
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

QString FreightRepository::newFreightId() const { return _refs.freightsRef.newDocument().id(); }

namespace {

// The keys of the company's form: what an edit, or a create that meets its
// own earlier write, puts over the stored freight.
ValueMap editedKeysOf(const FreightModel &freight) {
    ValueMap fields = freight.toMap();
    for (const QString &key : FreightRepository::keysOwnedElsewhere()) fields.remove(key);
    fields.remove(QStringLiteral("id"));
    fields.remove(QStringLiteral("protocolo"));
    return fields;
}

} // namespace

QCoro::Task<Result<bool>> FreightRepository::createFreight(QString companyId, FreightModel freight) {
    const FiredartRefs refs = _refs;
    const DocumentReference company = refs.companiesRef.document(DataTools::getOnlyNumbers(companyId));
    // The id is the caller's, kept across its retries: a retry after a lost
    // answer finds the freight it stored and does not publish it twice.
    if (freight.id.isEmpty()) freight.id = newFreightId();
    const DocumentReference freightRef = refs.freightsRef.document(freight.id);
    // Reading the list and writing it back with the new freight in one
    // transaction: two freights created at once by two users of the company
    // both keep their protocol, and a freight never exists without its
    // protocol in the list.
    auto body = [company, freightRef, &freight](Transaction &tx) -> QCoro::Task<void> {
        if (const std::optional<Document> earlier = co_await tx.find(freightRef)) {
            const FreightModel stored = FreightModel::fromDocument(*earlier);
            if (stored.idEmpresa != freight.idEmpresa) throw FreightRefused(FreightRepository::kNotCreated);
            // Our own earlier write: it keeps its protocol and takes the form
            // as it is now, unless a driver was linked to it meanwhile.
            freight.protocolo = stored.protocolo;
            if (!stored.statusFrete.vinculado.situacao) tx.update(freightRef, editedKeysOf(freight));
            co_return;
        }
        const Document stored = co_await tx.get(company);
        QStringList protocols = protocolsOf(stored);
        QString protocol = DataGenerator::protocolGenerator();
        while (protocols.contains(protocol)) protocol = DataGenerator::protocolGenerator();
        protocols.append(protocol);
        freight.protocolo = protocol;
        ValueMap fields = freight.toMap();
        fields.insert(QStringLiteral("id"), QString()); // stored as before the id was chosen here
        tx.create(freightRef, fields);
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
    const FiredartRefs refs = _refs;
    const DocumentReference ref = refs.freightsRef.document(freight.id);
    const ValueMap fields = editedKeysOf(freight);
    // Decided on the freight as stored: an edit made on a screen opened
    // before a driver was linked must not change what the driver accepted.
    auto body = [ref, fields](Transaction &tx) -> QCoro::Task<void> {
        const std::optional<Document> stored = co_await tx.find(ref);
        if (!stored) throw FreightRefused(kFreightGone);
        const FreightModel now = FreightModel::fromDocument(*stored);
        if (now.statusFrete.vinculado.situacao) throw FreightRefused(kLinkedCannotEdit);
        tx.update(ref, fields);
    };
    co_await refs.db().runTransaction(body);
}

// ---- Linking and unlinking

const QString FreightRepository::kTakenByAnother = QStringLiteral("Este frete já está vinculado a outro motorista.");
const QString FreightRepository::kDriverNotApproved =
    QStringLiteral("Este motorista não está aprovado e não pode ser vinculado.");
const QString FreightRepository::kDriverNotInterested = QStringLiteral("Este motorista não demonstrou interesse neste frete.");
const QString FreightRepository::kLinkedCannotDelete =
    QStringLiteral("Este frete já está vinculado a um motorista e não pode ser excluído.");
const QString FreightRepository::kLinkedCannotEdit =
    QStringLiteral("Um motorista foi vinculado a este frete enquanto ele era editado; ele não pode mais ser alterado.");
const QString FreightRepository::kReplacedMeanwhile =
    QStringLiteral("O motorista deste frete foi desvinculado enquanto a troca era feita. Confira o frete e escolha novamente.");
const QString FreightRepository::kFreightGone = QStringLiteral("Este frete não existe mais.");
const QString FreightRepository::kNotCreated =
    QStringLiteral("Não foi possível cadastrar o frete. Feche o formulário e tente novamente.");
const QString FreightRepository::kNoLongerLinked = QStringLiteral("Este frete não está mais vinculado a este motorista.");

namespace {

// The freight back at the published state: every step after "publicado"
// cleared, no responsible driver, the driver's interest gone.
void resetToPublished(FreightModel &freight, const QString &driverId, const QDateTime &at) {
    FreightStatusModel fresh = FreightStatusModel::create();
    for (FreightStatusItemModel *item :
         {&fresh.vinculado, &fresh.motoristaConfirmado, &fresh.motoristaChegouAoArmazem, &fresh.coletaRealizada,
          &fresh.pagamentoRealizado, &fresh.entregaIniciada, &fresh.entregaRealizada, &fresh.finalizado})
        *item = FreightStatusItemModel{false, at, QString()};
    fresh.publicado = freight.statusFrete.publicado;
    freight.statusFrete = fresh;
    freight.idMotoristaResponsavel.clear();
    freight.nomeMotoristaResponsavel.clear();
    freight.motoristasInteressados.removeAll(driverId);
}

// Takes the freight out of the driver's lists: "fretes_em_analise" and the
// copy. A driver whose record is gone has nothing to take out.
void takeOutOfDriver(Transaction &tx, const FiredartRefs &refs, const std::optional<Document> &driverDoc,
                     const QString &driverId, const QString &freightId) {
    if (!driverDoc) return;
    QStringList asked = core::fields::textListOr(driverDoc->fields, kUnderAnalysis);
    asked.removeAll(freightId);
    tx.update(refs.driversRef.document(driverId), {{kUnderAnalysis, textValues(asked)}});
    tx.remove(copyOf(refs, driverId, freightId));
}

} // namespace

QCoro::Task<void> FreightRepository::addDriverToFreight(DriverModel driver, QString replacing, QDateTime linkedAt) {
    const FiredartRefs refs = _refs;
    if (!linkedAt.isValid()) linkedAt = now();
    const FreightModel current = driver.currentFreight;
    const DocumentReference freightRef = refs.freightsRef.document(current.id);
    const DocumentReference driverRef = refs.driversRef.document(driver.id);
    const DocumentReference copy = copyOf(refs, driver.id, current.id);
    if (replacing == driver.id) replacing.clear();

    // The freight and the drivers' records change together, and only the
    // keys linking owns are written to the freight. The checks read what is
    // stored now: two screens linking at once cannot both win, since the
    // later commit sees the freight changed, starts over and is refused. A
    // replacement unlinks and links in the same commit, so a refused link
    // leaves the old driver where he was.
    bool pushLinked = false;
    std::optional<DriverModel> removed;
    std::optional<FreightModel> removedFrom;
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        pushLinked = false;
        removed.reset();
        removedFrom.reset();
        const Document stored = co_await tx.get(freightRef);
        FreightModel freight = FreightModel::fromDocument(stored);
        const QString holder = freight.idMotoristaResponsavel;
        if (holder == driver.id) {
            // Linked already: by this very action, when it is dated as ours
            // (its answer was lost, so its push never went out), or by
            // someone else, who sent the push.
            if (freight.statusFrete.vinculado.modificadoEm != linkedAt) co_return;
            pushLinked = true;
            if (!replacing.isEmpty()) {
                if (const std::optional<Document> old = co_await tx.find(refs.driversRef.document(replacing)))
                    removed = DriverModel::fromDocument(*old);
                removedFrom = freight;
            }
            co_return;
        }
        if (!holder.isEmpty() && holder != replacing) throw FreightRefused(kTakenByAnother);
        if (holder.isEmpty() && !replacing.isEmpty()) throw FreightRefused(kReplacedMeanwhile);
        std::optional<Document> oldDoc;
        if (!replacing.isEmpty()) {
            if (const QString refusal = unlinkRefusal(freight, replacing); !refusal.isEmpty()) throw FreightRefused(refusal);
            oldDoc = co_await tx.find(refs.driversRef.document(replacing));
        }
        const std::optional<Document> driverDoc = co_await tx.find(driverRef);
        if (!driverDoc || !DriverModel::fromDocument(*driverDoc).status.aprovado.situacao)
            throw FreightRefused(kDriverNotApproved);
        if (!freight.motoristasInteressados.contains(driver.id)) throw FreightRefused(kDriverNotInterested);

        ValueMap changes;
        if (!replacing.isEmpty()) {
            resetToPublished(freight, replacing, linkedAt);
            takeOutOfDriver(tx, refs, oldDoc, replacing, current.id);
            if (oldDoc) removed = DriverModel::fromDocument(*oldDoc);
            removedFrom = freight;
            changes.insert(kStatus, Value(freight.statusFrete.toMap()));
            changes.insert(QStringLiteral("motoristas_interessados"), textValues(freight.motoristasInteressados));
        }
        freight.statusFrete.vinculado.situacao = true;
        freight.statusFrete.vinculado.modificadoEm = linkedAt;
        freight.idMotoristaResponsavel = driver.id;
        freight.nomeMotoristaResponsavel = driver.nome;
        if (changes.contains(kStatus)) changes.insert(kStatus, Value(freight.statusFrete.toMap()));
        else changes.insert(statusPath("vinculado"), Value(freight.statusFrete.vinculado.toMap()));
        changes.insert(kDriverId, driver.id);
        changes.insert(kDriverName, driver.nome);
        tx.update(freightRef, changes);
        tx.set(copy, freight.toMap());
        pushLinked = true;
    };
    co_await refs.db().runTransaction(body);

    const core::PushNotifications push;
    if (removed && removedFrom) co_await push.sendDriverRemovedNotification(*removedFrom, removed->firebaseMessagingToken);
    if (!pushLinked) co_return;
    const DocumentReference companyRef = refs.companiesRef.document(current.idEmpresa);
    const Document companyDoc = co_await companyRef.get();
    const CompanyModel company = CompanyModel::fromDocument(companyDoc);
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

    std::optional<FreightModel> changed;
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        changed.reset(); // a retried attempt starts over
        const std::optional<Document> stored = co_await tx.find(freightRef);
        if (!stored) co_return;
        FreightModel freight = FreightModel::fromDocument(*stored);
        // Decided on the freight as stored now, never on the caller's copy.
        if (const QString refusal = unlinkRefusal(freight, driver.id); !refusal.isEmpty()) throw FreightRefused(refusal);
        const std::optional<Document> driverDoc = co_await tx.find(driverRef);
        resetToPublished(freight, driver.id, at);
        takeOutOfDriver(tx, refs, driverDoc, driver.id, freightId);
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

// Runs one status step in a transaction on the freight as stored: it must
// still be the card's driver's, and the step must still be due. A step found
// done already (a retry meeting its own write, or another window) succeeds
// without writing; anything else refuses with the reason.
QCoro::Task<void> FreightRepository::runStep(QString driverId, QString freightId, StepCheck check, ValueMap paths) {
    const FiredartRefs refs = _refs;
    const DocumentReference ref = refs.freightsRef.document(freightId);
    auto body = [&](Transaction &tx) -> QCoro::Task<void> {
        const std::optional<Document> stored = co_await tx.find(ref);
        if (!stored) throw FreightRefused(kFreightGone);
        const FreightModel freight = FreightModel::fromDocument(*stored);
        if (driverId.isEmpty() || freight.idMotoristaResponsavel != driverId) throw FreightRefused(kNoLongerLinked);
        if (const QString refusal = check(freight); !refusal.isEmpty()) {
            if (refusal == kStepDone) co_return;
            throw FreightRefused(refusal);
        }
        tx.update(ref, paths);
    };
    co_await refs.db().runTransaction(body);
}

const QString FreightRepository::kStepDone = QStringLiteral("done");

QCoro::Task<void> FreightRepository::confirmCargoCollected(QString driverId, QString freightId, FreightStatusModel &status) {
    status.coletaRealizada = doneNow();
    const ValueMap paths{{statusPath("coleta_realizada"), Value(status.coletaRealizada.toMap())}};
    co_await runStep(std::move(driverId), std::move(freightId), [](const FreightModel &f) -> QString {
        const FreightStatusModel &s = f.statusFrete;
        if (s.coletaRealizada.situacao) return kStepDone;
        if (!s.motoristaChegouAoArmazem.situacao ||
            s.coletaRealizada.observacao != QLatin1String("carga_coletada_pelo_motorista"))
            return QStringLiteral("O motorista ainda não informou a coleta da carga.");
        return {};
    }, paths);
}

QCoro::Task<void> FreightRepository::startDeliveryRoute(QString driverId, QString freightId, FreightStatusModel &status) {
    status.entregaIniciada = doneNow();
    const ValueMap paths{{statusPath("entrega_iniciada"), Value(status.entregaIniciada.toMap())}};
    co_await runStep(std::move(driverId), std::move(freightId), [](const FreightModel &f) -> QString {
        const FreightStatusModel &s = f.statusFrete;
        if (s.entregaIniciada.situacao) return kStepDone;
        if (!s.coletaRealizada.situacao) return QStringLiteral("A coleta da carga ainda não foi confirmada.");
        if (!s.pagamentoRealizado.situacao || f.pagamento.status != QLatin1String("paid"))
            return QStringLiteral("Pagamento não consta como Pago.\nAguarde.");
        return {};
    }, paths);
}

QCoro::Task<void> FreightRepository::confirmCargoDelivered(QString driverId, QString freightId, FreightStatusModel &status) {
    const QDateTime at = now();
    status.entregaRealizada = FreightStatusItemModel{true, at, QString()};
    status.finalizado = FreightStatusItemModel{false, at, QStringLiteral("aguardando_repasse")};
    const ValueMap paths{{statusPath("entrega_realizada"), Value(status.entregaRealizada.toMap())},
                         {statusPath("finalizado"), Value(status.finalizado.toMap())}};
    co_await runStep(driverId, freightId, [](const FreightModel &f) -> QString {
        const FreightStatusModel &s = f.statusFrete;
        if (s.entregaRealizada.situacao) return kStepDone;
        if (!s.entregaIniciada.situacao) return QStringLiteral("A entrega deste frete ainda não foi iniciada.");
        return {};
    }, paths);

    // The copy takes the freight as stored, also when the step was found
    // done: a retry then finishes what a lost answer left half done.
    const FiredartRefs refs = _refs;
    const auto ref = refs.freightsRef.document(freightId);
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
    co_return core::fields::readEach(docs, [](const Document &d) { return core::fields::number(d.fields, QStringLiteral("ratings")); });
}

QCoro::Task<QList<double>> FreightRepository::fetchCompanyRatings(QString companyId) {
    return ratingsOf(_refs.companiesRef.document(companyId).collection(kRatings));
}

QCoro::Task<QList<double>> FreightRepository::fetchDriverRatings(QString driverId) {
    return ratingsOf(_refs.driversRef.document(driverId).collection(kRatings));
}

QCoro::Task<void> FreightRepository::addRatingToDriver(QString driverId, QString ratingId, QString message, double rating) {
    if (ratingId.isEmpty()) ratingId = platform::firestore::newDocumentId();
    const DocumentReference ref = _refs.driversRef.document(driverId).collection(kRatings).document(ratingId);
    const ValueMap fields{{QStringLiteral("ratings"), rating}, {QStringLiteral("messages"), message}};
    bool there = false;
    try {
        co_await ref.create(fields);
    } catch (const platform::PlatformError &e) {
        if (e.kind() != platform::ErrorKind::AlreadyExists) throw;
        there = true;
    }
    // The id is this rating's own: what is there is its earlier attempt,
    // whose answer was lost. It takes the stars chosen now.
    if (there) co_await ref.update(fields);
}
