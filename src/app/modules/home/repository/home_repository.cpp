/*
 * Reads and writes the workspace's Firestore records through the collection references in
 * FiredartRefs, and signs out through the auth service. Most document reads catch
 * platform::NotFoundError and return an empty model made by the model's create(); every other
 * database failure reaches the caller. Coroutines that suspend more than once copy the references,
 * and the auth pointer, into their own frame first, so later reads do not go back through the
 * repository object. Live reads return platform::Stream values; streamDrivers joins one document
 * listener per id into a single list. The dashboard counts are static functions over freights
 * fetched by companyFreights, dated by the injectable clock.
 */
#include "app/modules/home/repository/home_repository.h"

#include "core/models/apps/admin_user_model.h"
#include "core/models/apps/cadastral_status_item_model.h"
#include "core/models/apps/freight_model.h"
#include "core/utils/data_tools.h"
#include "core/utils/field_reader.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace core;
using platform::firestore::Document;
using platform::firestore::Value;
using platform::firestore::ValueMap;

namespace user_records {

// An empty id returns nullopt without any read. A missing document becomes nullopt, while any
// other read error propagates.
QCoro::Task<std::optional<UserModel>> readById(FiredartRefs refs, QString userId) {
    if (userId.isEmpty()) co_return std::nullopt;
    std::optional<Document> doc;
    try {
        doc = co_await refs.usersRef.document(userId).get();
    } catch (const platform::NotFoundError &) {
    }
    if (!doc) co_return std::nullopt;
    co_return UserModel::fromDocument(*doc);
}

// Exact equality only, so case must match. When several records share the e-mail, the first
// returned is used.
QCoro::Task<std::optional<UserModel>> findByEmail(FiredartRefs refs, QString email) {
    if (email.isEmpty()) co_return std::nullopt;
    const QList<Document> docs = co_await refs.usersRef.whereEqualTo(QStringLiteral("email"), email).get();
    if (docs.isEmpty()) co_return std::nullopt;
    co_return UserModel::fromDocument(docs.first());
}

} // namespace user_records

namespace {

// This collection name is used both under company documents and under driver documents.
const QString kNotifications = QStringLiteral("notificacoes");

// The keys the incomplete-data form can change. Writing only these keeps a
// reviewer's change made since the company was read (the other review
// states) and the freight protocols added meanwhile.
const char *const kResubmittedKeys[] = {
    "razao_social", "cnpj", "telefone_empresa", "inscricao_estadual", "data_abertura", "responsavel",
};

} // namespace

// The service's address is stored, so the auth object must outlive the repository.
HomeRepository::HomeRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth)
    : _refs(std::move(refs)), _auth(&auth) {}

// Uses the clock set by setClock when there is one, else the local time.
QDateTime HomeRepository::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

// Looks the record up by account id, then by the token's e-mail, then by the e-mail the auth
// service reports. An empty id returns the empty user with no reads. An empty e-mail throws an
// Authentication error before any read.
QCoro::Task<UserModel> HomeRepository::getCurrentUserData() {
    platform::auth::FirebaseAuth *auth = _auth;
    const FiredartRefs refs = _refs;
    const QString userId = auth->userId();
    if (userId.isEmpty()) co_return UserModel::create();
    const QString email = auth->email();
    if (email.isEmpty())
        throw platform::PlatformError(platform::ErrorKind::Authentication, QStringLiteral("conta sem e-mail"));

    if (auto byId = co_await user_records::readById(refs, userId)) co_return *byId;
    if (auto byEmail = co_await user_records::findByEmail(refs, email)) co_return *byEmail;
    // The authentication service ignores case in e-mails; the record may hold
    // the e-mail as the service reports it rather than as the token carries it.
    const platform::auth::User account = co_await auth->getUser();
    // The third lookup runs only when the reported e-mail differs from the token's, for example by
    // letter case alone.
    if (account.email != email)
        if (auto byReported = co_await user_records::findByEmail(refs, account.email)) co_return *byReported;

    // No record matched, so the empty user is returned, carrying the token's e-mail so callers
    // still know the account.
    UserModel user = UserModel::create();
    user.email = email;
    co_return user;
}

// The document id is the CNPJ reduced by DataTools::getOnlyNumbers, so the formatted and bare
// forms reach the same document.
QCoro::Task<CompanyModel> HomeRepository::getCompanyData(QString cnpj) {
    const FiredartRefs refs = _refs;
    std::optional<Document> doc;
    try {
        doc = co_await refs.companiesRef.document(DataTools::getOnlyNumbers(cnpj)).get();
    } catch (const platform::NotFoundError &) {
    }
    if (!doc) co_return CompanyModel::create();
    co_return CompanyModel::fromDocument(*doc);
}

// Mutates `company` before writing, which is why the reference must stay valid across the await.
// Both review states get the same timestamp `at`.
QCoro::Task<void> HomeRepository::updateCompanyData(CompanyModel &company) {
    const QDateTime at = now();
    CadastralStatusItemModel cleared = CadastralStatusItemModel::create();
    cleared.modificadoEm = at;
    company.situacaoCadastral.dadosIncompletos = cleared;
    CadastralStatusItemModel review;
    review.situacao = true;
    review.modificadoEm = at;
    review.modificadoPor = AdminUserModel::create();
    company.situacaoCadastral.emAnalise = review;

    // The map is serialised whole, but only the listed keys and two dotted field paths are sent.
    // An update with dotted paths changes those nested fields and leaves the rest of
    // situacao_cadastral as stored.
    const ValueMap whole = company.toMap();
    ValueMap paths;
    for (const char *key : kResubmittedKeys) paths.insert(QString::fromLatin1(key), whole.value(QString::fromLatin1(key)));
    paths.insert(QStringLiteral("situacao_cadastral.dados_incompletos"), cleared.toMap());
    paths.insert(QStringLiteral("situacao_cadastral.em_analise"), review.toMap());
    const auto ref = _refs.companiesRef.document(company.id);
    co_await ref.update(std::move(paths));
}

// Two reads: the driver, then the "fretes_em_andamento" subcollection, which is read only when the
// driver exists. With several linked freights, the first one returned is kept.
QCoro::Task<DriverModel> HomeRepository::getDriverData(QString driverId) {
    const FiredartRefs refs = _refs;
    std::optional<Document> doc;
    try {
        doc = co_await refs.driversRef.document(driverId).get();
    } catch (const platform::NotFoundError &) {
    }
    if (!doc) co_return DriverModel::create();
    DriverModel driver = DriverModel::fromDocument(*doc);
    const QList<Document> linked =
        co_await refs.driversRef.document(driverId).collection(QStringLiteral("fretes_em_andamento")).get();
    if (!linked.isEmpty()) driver.currentFreight = FreightModel::fromDocument(linked.first());
    co_return driver;
}

// A single read with no subcollection; NotFound yields the empty driver.
QCoro::Task<DriverModel> HomeRepository::getDriverRecord(QString driverId) {
    const FiredartRefs refs = _refs;
    try {
        const Document doc = co_await refs.driversRef.document(driverId).get();
        co_return DriverModel::fromDocument(doc);
    } catch (const platform::NotFoundError &) {
    }
    co_return DriverModel::create();
}

// An empty id yields a stream of one empty list and attaches no listener. Each snapshot is
// converted whole by readEach, so the list always mirrors the collection's current contents.
platform::Stream<QList<NotificationModel>> HomeRepository::streamCompanyNotifications(const QString &companyId) const {
    if (companyId.isEmpty()) return platform::Stream<QList<NotificationModel>>::just({});
    return _refs.companiesRef.document(companyId).collection(kNotifications).stream().map(
        [](const QList<Document> &docs) { return core::fields::readEach<NotificationModel>(docs); });
}

QCoro::Task<QList<NotificationModel>> HomeRepository::getCompanyNotifications(QString companyId) {
    if (companyId.isEmpty()) co_return QList<NotificationModel>{};
    const auto collection = _refs.companiesRef.document(companyId).collection(kNotifications);
    const QList<Document> docs = co_await collection.get();
    co_return core::fields::readEach<NotificationModel>(docs);
}

// An empty company id or a count of zero or less returns no notifications and more = false,
// without reading.
QCoro::Task<NewestNotifications> HomeRepository::getNewestCompanyNotifications(QString companyId, int count) {
    NewestNotifications newest;
    if (companyId.isEmpty() || count <= 0) co_return newest;
    const auto collection = _refs.companiesRef.document(companyId).collection(kNotifications);
    // A time that is not a timestamp sorts apart from the others and is left
    // out by the reader; one that is missing keeps its record out of an
    // ordered read altogether.
    const QList<Document> docs = co_await collection.orderBy(QStringLiteral("enviado_em"), true).limit(count).get();
    // `more` means the page came back full. With count 20 and exactly 20 stored, it is true even
    // though nothing older remains.
    newest.more = docs.size() >= count;
    newest.notifications = core::fields::readEach<NotificationModel>(docs);
    // The fallback runs only when the ordered read found nothing. It reads up to `count` records
    // without order, so records with no usable time still pass through the reader.
    if (docs.isEmpty()) {
        // Nothing has a time: any record there is unreadable, and named in the log.
        const QList<Document> untimed = co_await collection.limit(count).get();
        newest.notifications = core::fields::readEach<NotificationModel>(untimed);
        newest.more = untimed.size() >= count;
    }
    co_return newest;
}

// The company path comes from the notification's enviadoPara, not from a separate company id.
QCoro::Task<void> HomeRepository::deleteCompanyNotification(NotificationModel notification) {
    const auto ref = _refs.companiesRef.document(notification.enviadoPara).collection(kNotifications).document(notification.id);
    co_await ref.remove();
}

// First treats the id as a notification id. If no such document exists, it treats the id as a chat
// id.
QCoro::Task<void> HomeRepository::visualizeANotification(QString companyId, QString notificationId) {
    if (companyId.isEmpty() || notificationId.isEmpty()) co_return;
    const auto collection = _refs.companiesRef.document(companyId).collection(kNotifications);
    const ValueMap seen{{QStringLiteral("visualizado"), true}};

    // The existence read comes first because updating a missing document fails. `found` is set
    // only after a successful read; errors other than NotFound propagate.
    bool found = false;
    try {
        co_await collection.document(notificationId).get();
        found = true;
    } catch (const platform::NotFoundError &) {
    }
    if (found) {
        co_await collection.document(notificationId).update(seen);
        co_return;
    }
    // Opening a chat passes the chat's id: mark that chat's message notifications.
    const QList<Document> ofChat = co_await collection.whereEqualTo(QStringLiteral("tipo"), QStringLiteral("mensagem"))
                                       .whereEqualTo(QStringLiteral("id_objeto_gerador_notificacao"), notificationId)
                                       .get();
    // Updates run one after another. A failure part-way leaves the earlier notifications already
    // marked as seen.
    for (const Document &d : ofChat) co_await collection.document(d.id).update(seen);
}

// Written under the driver's record named by enviadoPara. A new id is generated only when the
// caller left the id empty.
QCoro::Task<void> HomeRepository::createANotification(NotificationModel notification) {
    const auto collection = _refs.driversRef.document(notification.enviadoPara).collection(kNotifications);
    if (notification.id.isEmpty()) notification.id = platform::firestore::newDocumentId();
    // Created under the caller's id: a retry after a lost answer meets the
    // notification it stored and the driver is told once.
    try {
        co_await collection.document(notification.id).create(notification.toMap());
    } catch (const platform::PlatformError &e) {
        // AlreadyExists is swallowed so a repeated create counts as success; every other error is
        // rethrown.
        if (e.kind() != platform::ErrorKind::AlreadyExists) throw;
    }
}

// Only message notifications of that chat are matched; the first match wins.
QCoro::Task<NotificationModel> HomeRepository::getDriverNotification(QString driverId, QString chatId) {
    const auto query = _refs.driversRef.document(driverId)
                           .collection(kNotifications)
                           .whereEqualTo(QStringLiteral("tipo"), QStringLiteral("mensagem"))
                           .whereEqualTo(QStringLiteral("id_objeto_gerador_notificacao"), chatId);
    const QList<Document> docs = co_await query.get();
    if (docs.isEmpty()) co_return NotificationModel::create();
    co_return NotificationModel::fromDocument(docs.first());
}

// Reads every freight of the company as a full document; it feeds both the monthly and the daily
// counts.
QCoro::Task<QList<FreightModel>> HomeRepository::companyFreights(QString companyId) {
    const auto query = _refs.freightsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId);
    const QList<Document> docs = co_await query.get();
    co_return core::fields::readEach<FreightModel>(docs);
}

// The select keeps only the responsible-driver field, so these reads stay small. The set drops
// both duplicate ids and empty ones.
QCoro::Task<QList<DriverModel>> HomeRepository::getLastDrivers(QString companyId, Wanted wanted) {
    const FiredartRefs refs = _refs;
    // Only the drivers the company's freights name are read, in id order.
    const auto query = refs.freightsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId)
                           .select({QStringLiteral("id_motorista_responsavel")});
    const QList<Document> freights = co_await query.get();
    QSet<QString> responsible;
    for (const Document &d : freights) {
        const QString id = d[QStringLiteral("id_motorista_responsavel")].toString();
        if (!id.isEmpty()) responsible.insert(id);
    }
    // `wanted` is checked here, between the freight read and the driver reads.
    if (responsible.isEmpty() || (wanted && !wanted())) co_return QList<DriverModel>{};
    QStringList ids(responsible.begin(), responsible.end());
    // Ids are sorted so lastDriversOf reads them in id order.
    std::sort(ids.begin(), ids.end());
    co_return co_await lastDriversOf(std::move(ids), std::move(wanted));
}

// Same deduplication and ordering as getLastDrivers, applied to freights already in memory, with
// no read.
QStringList HomeRepository::responsibleDrivers(const QList<FreightModel> &freights) {
    QSet<QString> responsible;
    for (const FreightModel &f : freights)
        if (!f.idMotoristaResponsavel.isEmpty()) responsible.insert(f.idMotoristaResponsavel);
    QStringList ids(responsible.cbegin(), responsible.cend());
    ids.sort();
    return ids;
}

// Reads ids in batches of nine until nine drivers are found or the ids run out. With 20 ids of
// which 2 are missing, the first batch (ids 0–8) gives 7 drivers and the second (ids 9–17) is
// read. `wanted` is checked before every batch except the first.
QCoro::Task<QList<DriverModel>> HomeRepository::lastDriversOf(QStringList driverIds, Wanted wanted) {
    constexpr int kShown = 9;
    const FiredartRefs refs = _refs;
    QList<DriverModel> result;
    // One read in the usual case; the next ids only where some drivers are gone.
    for (qsizetype from = 0; from < driverIds.size() && result.size() < kShown; from += kShown) {
        if (from > 0 && wanted && !wanted()) break;
        const QList<Document> docs = co_await refs.driversRef.getDocuments(driverIds.mid(from, kShown));
        result.append(core::fields::readEach<DriverModel>(docs));
    }
    // That example yields 7 + 9 = 16 drivers, which are cut to the first 9.
    if (result.size() > kShown) result.resize(kShown);
    co_return result;
}

// Duplicates and empty ids are removed first, so there is exactly one answer slot per id when
// deliver compares counts.
platform::Stream<QList<DriverModel>> HomeRepository::streamDrivers(QStringList ids) const {
    ids.removeDuplicates();
    ids.removeAll(QString());
    const platform::firestore::CollectionReference drivers = _refs.driversRef;
    using Drivers = platform::Stream<QList<DriverModel>>;
    if (ids.isEmpty()) return Drivers::just({});
    // Each subscriber gets its own Followed state. Listeners hold only a weak pointer, so after
    // cancellation they return without touching anything.
    return Drivers([drivers, ids](Drivers::DataFn onData, Drivers::ErrorFn onError) {
        struct Followed {
            QHash<QString, std::optional<DriverModel>> answered; // nullopt: missing or unreadable
            std::vector<platform::Subscription> subscriptions;
        };
        auto followed = std::make_shared<Followed>();
        const std::weak_ptr<Followed> weak = followed;
        // Once every driver has answered, then on each change.
        const auto deliver = [weak, ids, onData] {
            const auto f = weak.lock();
            // `answered` is keyed only by ids from the list, so its size reaches ids.size()
            // exactly when each id has answered once.
            if (!f || f->answered.size() < ids.size()) return;
            QList<DriverModel> list;
            for (const QString &id : ids)
                if (const auto &d = f->answered.value(id)) list.append(*d);
            onData(list);
        };
        for (const QString &id : ids) {
            followed->subscriptions.push_back(drivers.document(id).stream().listen(
                [weak, id, deliver](const Document &doc) {
                    const auto f = weak.lock();
                    if (!f) return;
                    const QList<DriverModel> read = core::fields::readEach<DriverModel>({doc});
                    // readEach on a single document returns an empty list when it does not read as
                    // a driver, which is stored as nullopt.
                    f->answered.insert(id, read.isEmpty() ? std::nullopt : std::optional<DriverModel>(read.first()));
                    deliver();
                },
                [weak, id, deliver, onError](const platform::PlatformError &e) {
                    const auto f = weak.lock();
                    if (!f) return;
                    // NotFound counts as an answer for a missing driver. Any other error goes to
                    // onError, and that id stays unanswered.
                    if (e.kind() != platform::ErrorKind::NotFound) return onError(e);
                    f->answered.insert(id, std::nullopt);
                    deliver();
                }));
        }
        // The Subscription owns `followed`; clearing it destroys the per-document listeners.
        return platform::Subscription([followed] { followed->subscriptions.clear(); });
    });
}

// Ids are passed as given, with no deduplication or removal of empty ids.
QCoro::Task<QList<DriverModel>> HomeRepository::getDrivers(QStringList ids) {
    const QList<Document> docs = co_await _refs.driversRef.getDocuments(ids);
    co_return core::fields::readEach<DriverModel>(docs);
}

// Counts only freights published in today's year; a freight published in March adds 1 to
// counts[3]. Index 0 is never incremented, so the first point is (0, 0).
QList<QPoint> HomeRepository::monthlyCount(const QList<FreightModel> &freights, QDate today) {
    int counts[13] = {};
    for (const FreightModel &f : freights) {
        const QDate published = f.statusFrete.publicado.modificadoEm.date();
        if (published.year() == today.year()) ++counts[published.month()];
    }
    QList<QPoint> points;
    for (int m = 0; m <= 12; ++m) points.append(QPoint(m, counts[m]));
    return points;
}

// Index 0 is unused. Points are made for days 1..31 whatever the month's length, so days past its
// end stay 0.
QList<QPoint> HomeRepository::dailyCount(const QList<FreightModel> &freights, QDate today) {
    int counts[32] = {};
    for (const FreightModel &f : freights) {
        const QDate published = f.statusFrete.publicado.modificadoEm.date();
        if (published.year() == today.year() && published.month() == today.month()) ++counts[published.day()];
    }
    QList<QPoint> points;
    for (int d = 1; d <= 31; ++d) points.append(QPoint(d, counts[d]));
    return points;
}

// The day is taken before the read, so the counts use the date when the call started.
QCoro::Task<QList<QPoint>> HomeRepository::getMontlhyFreightCount(QString companyId) {
    const QDate day = today();
    const QList<FreightModel> freights = co_await companyFreights(companyId);
    co_return monthlyCount(freights, day);
}

QCoro::Task<QList<QPoint>> HomeRepository::getDailyFreightCount(QString companyId) {
    const QDate day = today();
    const QList<FreightModel> freights = co_await companyFreights(companyId);
    co_return dailyCount(freights, day);
}

// Delegates to the auth service; the repository itself keeps no session state.
void HomeRepository::signOut() { _auth->signOut(); }
