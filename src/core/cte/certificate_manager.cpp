#include "core/cte/certificate_manager.h"

#include "core/cte/fiscal_service.h"
#include "core/cte/rest_client.h"
#include "core/services/cep_search_api.h"
#include "platform/errors.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace core {

CertificateManager::CertificateManager(DriverSource currentDriver, FilePicker picker)
    : m_currentDriver(std::move(currentDriver)), m_picker(std::move(picker)) {
    if (!m_currentDriver || m_currentDriver().id.isEmpty()) throw std::logic_error(noDriverMessage);
}

void CertificateManager::pickCertificate() {
    if (!m_picker) return;
    if (std::optional<QString> chosen = m_picker()) m_certificateFile = std::move(chosen);
}

QString CertificateManager::identificationFor(const QString &name) { return name.left(20); }

std::optional<QString> CertificateManager::duplicateText(const QByteArray &reply) {
    const auto json = nlohmann::json::parse(reply.toStdString(), nullptr, false);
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

QCoro::Task<std::optional<QString>> CertificateManager::getIbgeCodeForCep(QString cep) {
    const AddressModel address = co_await ApiCep().getViaCep(cep);
    co_return address.ibge;
}

QCoro::Task<std::optional<QString>> CertificateManager::getDriverDataToApi(Context context) {
    if (!m_certificateFile)
        throw platform::PlatformError(platform::ErrorKind::InvalidArgument, QStringLiteral("nenhum certificado escolhido"));
    const DriverModel driver = m_currentDriver();
    const QString identification = identificationFor(driver.nome);
    const RestClient client;
    const auto &settings = platform::Settings::current();

    FetchToken request;
    request.email = settings.value(QString::fromLatin1(platform::keys::tecnospeedEmail));
    request.senha = settings.value(QString::fromLatin1(platform::keys::tecnospeedPassword));
    request.gerar = QStringLiteral("1");
    request.api = 1;
    const FetchToken token = co_await client.fetchToken(request);

    const std::optional<QString> ibge = co_await getIbgeCodeForCep(driver.endereco.cep);
    bool whole = false;
    const qlonglong cityNumber = ibge.value_or(QStringLiteral("0")).toLongLong(&whole);
    if (!whole)
        throw platform::PlatformError(platform::ErrorKind::InvalidArgument, QStringLiteral("código IBGE inválido: %1").arg(*ibge));
    const QString cityCode = QString::number(cityNumber);
    qDebug().noquote() << cityCode;
    qDebug().noquote() << *m_certificateFile;

    QString cnpj = driver.cnpj;
    cnpj.remove(u'.').remove(u'/').remove(u'-');
    try {
        const QString reply = co_await client.fetchDriver(
            token.tokenData().token.value_or(QString()), m_password, *m_certificateFile,
            settings.value(QString::fromLatin1(platform::keys::tecnospeedGroupNumber)), cityCode, cnpj, driver.nome,
            identification, driver.nome);
        if (context.showSent) context.showSent();
        co_return reply;
    } catch (const fiscal::FiscalServiceError &e) {
        if (!e.hasReply()) co_return std::nullopt;
        if (const auto text = duplicateText(e.reply()); text && context.showDuplicate) context.showDuplicate(*text);
        co_return std::nullopt;
    }
}

} // namespace core
