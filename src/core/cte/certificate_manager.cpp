/*
 * Registers the current driver's certificate at the fiscal service. getDriverDataToApi fetches a
 * token with the configured credentials, looks up the driver's city code by postal code, then
 * sends the certificate file, its password and the driver's data. A FiscalServiceError that
 * carries a reply is routed to the duplicate or refusal dialog in Context. Postal-code lookups go
 * through ApiCep inside lookUpCityCode, which turns lookup failures into PlatformErrors with
 * Portuguese text; cityCodeFor also rejects a postal code that has no code. pickCertificate must
 * have chosen a file before sending.
 */
#include "core/cte/certificate_manager.h"

#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_service.h"
#include "core/cte/fiscal_text.h"
#include "core/cte/rest_client.h"
#include "core/services/cep_search_api.h"
#include "platform/errors.h"
#include "platform/http/json_text.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace core {

CertificateManager::CertificateManager(DriverSource currentDriver, FilePicker picker)
    : m_currentDriver(std::move(currentDriver)), m_picker(std::move(picker)) {
    // The source is called here only to check for a driver; getDriverDataToApi calls it again, so
    // it sends whoever is current at that moment.
    if (!m_currentDriver || m_currentDriver().id.isEmpty()) throw std::logic_error(noDriverMessage);
}

void CertificateManager::pickCertificate() {
    if (!m_picker) return;
    // A cancelled picker keeps the earlier choice.
    if (std::optional<QString> chosen = m_picker()) m_certificateFile = std::move(chosen);
}

// A name shorter than 20 characters is returned whole.
QString CertificateManager::identificationFor(const QString &name) { return name.left(20); }

// Nullopt for a reply that is not a JSON object, lacks a string "mensagem", or whose message lacks
// the duplicate phrase. The message is logged in every case that reaches it. Example:
// {"mensagem":"Já existe um registro com esses valores.","campos":{"cnpj":"123"}} yields that
// message followed by " \n campo cnpj: 123".
std::optional<QString> CertificateManager::duplicateText(const QByteArray &reply) {
    const auto json = platform::parseJson(reply);
    if (!json.is_object()) return std::nullopt;
    const auto message = json.find("mensagem");
    if (message == json.end() || !message->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(message->get<std::string>());
    qDebug().noquote() << text;
    QString cnpj;
    const auto fields = json.find("campos");
    if (fields != json.end() && fields->is_object()) {
        const auto c = fields->find("cnpj");
        if (c != fields->end() && c->is_string()) cnpj = QString::fromStdString(c->get<std::string>());
    }
    if (!text.contains(QStringLiteral("Já existe um registro com esses valores."))) return std::nullopt;
    return text + QStringLiteral(" \n campo cnpj: ") + cnpj;
}

QString CertificateManager::refusalText(const QByteArray &reply) {
    const auto json = platform::parseJson(reply);
    const auto message = json.is_object() ? json.find("mensagem") : json.end();
    // A reply that is not such JSON is shown as its whole raw text through serviceText.
    if (!json.is_object() || message == json.end() || !message->is_string()) return fiscal::serviceText(QString::fromUtf8(reply));
    QString text = fiscal::tx2Value(QString::fromStdString(message->get<std::string>())).simplified();
    const auto fields = json.find("campos");
    if (fields != json.end() && fields->is_object())
        for (const auto &[name, value] : fields->items()) {
            const QString shown = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                    : QString::fromStdString(value.dump());
            text += QStringLiteral(" \n campo %1: %2").arg(QString::fromStdString(name), fiscal::serviceText(shown));
        }
    return text;
}

QCoro::Task<std::optional<QString>> CertificateManager::getIbgeCodeForCep(QString cep) {
    const AddressModel address = co_await ApiCep().getViaCep(cep);
    co_return address.ibge;
}

namespace {

// The city code of a postal code, nullopt when the service knows the code but
// has no city code for it; every other failure throws with the user's text.
QCoro::Task<std::optional<QString>> lookUpCityCode(QString cep, QString whose) {
    using platform::ErrorKind;
    using platform::PlatformError;
    // Shared by the unreachable case and the empty-code case.
    const QString noAnswer = QStringLiteral("O serviço de CEP não respondeu para o CEP %1 %2. Tente novamente.").arg(cep, whose);
    std::optional<QString> code;
    bool known = true;
    try {
        code = co_await CertificateManager::getIbgeCodeForCep(cep);
    } catch (const UnknownPostCode &) {
        known = false;
    } catch (const PlatformError &) {
        // No answer, or one that is not the service's: the code may well exist.
        throw PlatformError(ErrorKind::Unavailable, noAnswer);
    }
    if (!known) throw PlatformError(ErrorKind::NotFound, QStringLiteral("O CEP %1 %2 não foi encontrado.").arg(cep, whose));
    // An empty code counts as no answer, while nullopt passes through for the caller to decide.
    if (code && code->isEmpty()) throw PlatformError(ErrorKind::Unavailable, noAnswer);
    bool whole = true;
    // A code with anything but digits, such as "35abc", or one too big for qlonglong leaves whole
    // false and throws InvalidArgument.
    if (code) code->toLongLong(&whole);
    if (!whole)
        throw PlatformError(ErrorKind::InvalidArgument,
                            QStringLiteral("O CEP %1 %2 tem um código IBGE inválido: \"%3\".").arg(cep, whose, *code));
    co_return code;
}

} // namespace

QCoro::Task<QString> CertificateManager::cityCodeFor(QString cep, QString whose) {
    const std::optional<QString> code = co_await lookUpCityCode(cep, whose);
    // Nullopt here means the service knows the postal code but gives it no city code.
    if (!code)
        throw platform::PlatformError(platform::ErrorKind::NotFound,
                                      QStringLiteral("O CEP %1 %2 não tem código IBGE.").arg(cep, whose));
    co_return *code;
}

QCoro::Task<std::optional<QString>> CertificateManager::getDriverDataToApi(Context context) {
    if (!m_certificateFile)
        throw platform::PlatformError(platform::ErrorKind::InvalidArgument, QStringLiteral("nenhum certificado escolhido"));
    // Everything the sending needs is read before the first wait: the widget
    // that owns this manager may close meanwhile.
    const DriverModel driver = m_currentDriver();
    const QString certificateFile = *m_certificateFile;
    const QString password = m_password;
    const QString identification = identificationFor(driver.nome);
    const RestClient client;
    const auto &settings = platform::Settings::current();

    FetchToken request;
    request.email = settings.value(QString::fromLatin1(platform::keys::tecnospeedEmail));
    request.senha = settings.value(QString::fromLatin1(platform::keys::tecnospeedPassword));
    request.gerar = QStringLiteral("1");
    request.api = 1;
    // A failing token call throws straight to the caller.
    const FetchToken token = co_await client.fetchToken(request);

    // A postal code without a city code counts as "0"; a failed lookup stops here.
    const std::optional<QString> ibge = co_await lookUpCityCode(driver.endereco.cep, QStringLiteral("do motorista"));
    // Nullopt becomes 0, and the number round trip drops leading zeros, so "0123" becomes "123".
    const qlonglong cityNumber = ibge.value_or(QStringLiteral("0")).toLongLong();
    const QString cityCode = QString::number(cityNumber);
    qDebug().noquote() << cityCode;
    qDebug().noquote() << certificateFile;

    QString cnpj = driver.cnpj;
    // Example: "12.345.678/0001-90" becomes "12345678000190".
    cnpj.remove(u'.').remove(u'/').remove(u'-');
    try {
        const QString reply = co_await client.fetchDriver(
            token.tokenData().token.value_or(QString()), password, certificateFile,
            settings.value(QString::fromLatin1(platform::keys::tecnospeedGroupNumber)), cityCode, cnpj, driver.nome,
            identification, driver.nome);
        if (context.showSent) context.showSent();
        co_return reply;
    } catch (const fiscal::FiscalServiceError &e) {
        // Without a reply (the service was not reached), no dialog is shown.
        if (!e.hasReply()) co_return std::nullopt;
        // The duplicate check comes first; any other refusal gets the general refusal text.
        if (const auto text = duplicateText(e.reply())) {
            if (context.showDuplicate) context.showDuplicate(*text);
        } else if (context.showRefusal) {
            context.showRefusal(refusalText(e.reply()));
        }
        co_return std::nullopt;
    }
}

} // namespace core
