#pragma once

#include "core/models/apps/driver_model.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace core {

// Registers the current driver at the fiscal-document service with the
// driver's certificate (PFX) and its password, so documents can be issued
// in the driver's name. Holds no widget: the screen gives it the source of
// the current driver, the file picker and the dialogs to show.
class CertificateManager {
public:
    using DriverSource = std::function<DriverModel()>;
    // The open-file dialog filtered to "pfx": the chosen path, or nullopt when cancelled.
    using FilePicker = std::function<std::optional<QString>()>;
    // The dialogs of a registration, shown over the caller's screen.
    struct Context {
        std::function<void()> showSent;                       // "Certificado enviado"
        std::function<void(const QString &text)> showDuplicate; // the duplicate-registration text, with "OK"
        std::function<void(const QString &text)> showRefusal;   // any other refusal: the service's message, with "OK"
    };

    // Throws std::logic_error when there is no current driver (empty id).
    CertificateManager(DriverSource currentDriver, FilePicker picker);

    void pickCertificate();
    std::optional<QString> certificateFile() const { return m_certificateFile; }
    void setPassword(const QString &password) { m_password = password; }
    QString password() const { return m_password; }

    // The service's reply on success; nullopt when the service refused the
    // registration (the refusal shown) or could not be reached. A failed token
    // call or postal-code lookup, a city code that is not a whole number and a
    // missing certificate file are thrown to the caller with the user's text.
    QCoro::Task<std::optional<QString>> getDriverDataToApi(Context context);

    // The IBGE city code of a postal code: nullopt when the service's answer
    // has none, "" when it did not answer with success.
    static QCoro::Task<std::optional<QString>> getIbgeCodeForCep(QString cep);
    // The city code a document needs: a failed lookup, a postal code unknown
    // to the service and one without a code all throw a PlatformError with the
    // user's text, naming the address ("do motorista", "de partida"...).
    static QCoro::Task<QString> cityCodeFor(QString cep, QString whose);

    // The driver's name cut to its first 20 characters.
    static QString identificationFor(const QString &name);
    // The text of the duplicate-registration dialog for a refused reply, or
    // nullopt when the reply shows nothing.
    static std::optional<QString> duplicateText(const QByteArray &reply);
    // The text of any refused registration: the service's "mensagem" with the
    // fields it names, or the reply itself on one line.
    static QString refusalText(const QByteArray &reply);

    static constexpr const char *noDriverMessage =
        "CurrentDriver is null. Please, call homeController.getDriverData(String id).";

private:
    DriverSource m_currentDriver;
    FilePicker m_picker;
    std::optional<QString> m_certificateFile;
    QString m_password;
};

} // namespace core
