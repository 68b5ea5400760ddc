/*
 * Provides a GoogleTest fixture that opens the CT-e and MDF-e dialogs over a shown window against
 * the sandbox. SetUp signs a user in, seeds the user, the company, one driver with a vehicle and
 * the company's freight, loads the current user and company into a HomeController, and installs a
 * scripted file picker and a URL opener that records each URL; TearDown restores these globals.
 * Helpers drive the dialogs by object name: a CT-e send needs openCte, then registerCertificate,
 * then startSending, while openMdfe and fillInsurer drive the manifest. Authorised documents are
 * read straight from the sandbox's SQL table.
 */
#pragma once

// The CT-e and MDF-e dialogs over a window, against the sandbox with its
// fiscal-document stand-in: a signed-in company, the freight's driver, the
// file picker and the browser replaced by doubles.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "core/cte/certificate_manager.h"
#include "app/modules/sign_up/pages/sign_up_desktop.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/painted_button.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/file_picker.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/fiscal/pfx.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"
#include "support/console_capture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace fiscal_testing {

using namespace home_testing;

// The same password protects the generated certificate and is typed or set by registerCertificate
// and registerDriver.
inline const QString kPfxPassword = QStringLiteral("pfx-Segredo-9371");
// A valid NF-e key (its last digit checks the other 43).
inline const QString kNfe44 = QStringLiteral("41240511222333000181550010000000011000000010");
// An authorised CT-e's key, for the MDF-e to reference.
inline const QString kCteKey = QStringLiteral("41240512345678000195570010000000011000000017");

class FiscalDialogTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        // The user document is seeded after signing in, under the signed-in uid.
        seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        // The driver gets a CNPJ and a vehicle category and body on top of driverNamed's defaults.
        ValueMap driver = driverNamed(QStringLiteral("João Motorista"));
        driver.insert("cnpj", "12.345.678/0001-95");
        ValueMap vehicle = driver.value("veiculo").toMap();
        vehicle.insert("categoria", "Truck");
        vehicle.insert("carroceria", "Fechada/Baú");
        driver.insert("veiculo", vehicle);
        seedDocument("motoristas/motorista-1", driver);
        // The company's own freight: only its company reads and writes the freight's fiscal record.
        seedDocument("fretes/" + freight().id, freight().toMap());
        // The user and the company are loaded before any dialog opens, because openCte and
        // openMdfe read currentCompany.
        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        runTask(home->getCurrentUserData());
        runTask(home->getCompanyData(kCompanyId));
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        picker = std::make_shared<platform::desktop::ScriptedFilePicker>();
        platform::desktop::FilePicker::setCurrent(picker);
        // Every URL is recorded, and the opener's result is browserWorks, so a test can make the
        // browser fail by setting it to false.
        sign_up_desktop::urlOpener() = [this](const QUrl &url) {
            opened.append(url);
            return browserWorks;
        };
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        window->setStyleSheet("background: #EDEDED;");
        window->show();
        // writePfx writes into this temporary folder.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // The window, with the dialogs layered on it, is destroyed before the controllers, and the
        // global picker and URL opener are restored so they do not carry over to later tests.
        window.reset();
        platform::desktop::FilePicker::setCurrent(nullptr);
        sign_up_desktop::restoreDefaults();
        freights.reset();
        home.reset();
        HomeSandboxTest::TearDown();
    }

    fiscal_dialogs::Dependencies deps() {
        // refs is copied and captured by value, so the factory returns its own copy on each call.
        FiredartRefs copy = *refs;
        return {home, freights, [copy] { return copy; }};
    }

    // A freight from Curitiba (PR) to São Paulo (SP) unless told otherwise.
    FreightModel freight(const QString &deliveryUf = QStringLiteral("SP")) {
        // The freight's driver is motorista-1, the driver seeded in SetUp, and its cargo type is
        // overwritten.
        FreightModel f = freightOf(kCompanyId, "motorista-1", models_fixtures::at(2024, 5, 30, 9));
        f.tipoCarga = QStringLiteral("Carga Geral");
        f.enderecoDestino.uf = deliveryUf;
        return f;
    }

    // Each call writes a new self-signed certificate to the same path, replacing the one before.
    QString writePfx() {
        const QString path = folder.filePath(QStringLiteral("motorista.pfx"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The subject's digits are the seeded driver's CNPJ without punctuation.
        f.write(sandbox::pfx::makeSelfSigned(kPfxPassword, QStringLiteral("JOAO MOTORISTA:12345678000195")));
        return path;
    }

    design::OverlayHost *host() { return design::OverlayHost::of(window.get()); }
    // The content of the top layer, when its name is objectName.
    QWidget *topLayer(const QString &objectName) {
        // Only the top layer counts; nullptr when there are no layers or the top one has another
        // name.
        const auto layers = host()->layers();
        if (layers.isEmpty()) return nullptr;
        QWidget *c = layers.last().content();
        return c && c->objectName() == objectName ? c : nullptr;
    }
    // The texts of the open message dialogs, bottom first.
    QStringList messages() {
        QStringList out;
        // Only message dialogs are collected, and their text is read from the label's "message"
        // property rather than its shown text.
        for (const auto &l : host()->layers())
            if (l.content() && l.content()->objectName() == QLatin1String("fiscalMessageDialog"))
                out << l.content()->findChild<QLabel *>("fiscalMessageText")->property("message").toString();
        return out;
    }
    // A layer must be open; last() on an empty list is not allowed.
    void closeTop() { host()->layers().last().close(); }
    static void click(QWidget *root, const QString &name) {
        auto *w = root->findChild<QWidget *>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        // ASSERT_NE ends only this helper, so the calling test goes on after a missing widget,
        // with the failure recorded.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    int documentsIn(const QString &collection) { return int(list(collection).size()); }
    // The emitters of the documents the stand-in authorised, in order.
    QStringList authorisedEmitters(const QString &kind) {
        QStringList out;
        // Rows come in creation order, so the list shows which CNPJ emitted each document of that
        // kind, first to last.
        sandbox::Statement q = sandbox().services().db().prepare(
            "SELECT cnpj FROM fiscal_documents WHERE kind = ? ORDER BY created_micros");
        q.bind(1, kind);
        while (q.next()) out << q.text(0);
        return out;
    }
    // A second driver, of another CNPJ, for the workspace to hold.
    void seedOtherDriver() {
        ValueMap other = driverNamed(QStringLiteral("Outro Motorista"));
        other.insert("cnpj", "99.888.777/0001-66");
        seedDocument("motoristas/motorista-2", other);
    }

    // The CT-e dialog for f, its certificate manager ready.
    StepperWidget *openCte(const FreightModel &f) {
        // keys is cleared so it holds only what this dialog hands back.
        keys.clear();
        design::LayerHandle layer = StepperWidget::open(
            window.get(), {[this](QString key) { keys.append(key); }, f, home->currentCompany(), f.idMotoristaResponsavel},
            deps());
        auto *dialog = qobject_cast<StepperWidget *>(layer.content());
        // The wait is needed because registerCertificate and startSending use the certificate
        // manager.
        EXPECT_TRUE(waitUntil([&] { return dialog->certificateManager() != nullptr; }));
        return dialog;
    }

    void registerCertificate(StepperWidget *dialog) {
        // The queued path is what the picker returns to the next pick.
        picker->queue(writePfx());
        dialog->stepper()->setCurrentStep(0);
        click(dialog, "selectCertificateButton");
        QWidget *certificate = topLayer("certificateDialog");
        ASSERT_NE(certificate, nullptr);
        QTest::keyClicks(certificate->findChild<QLineEdit *>("certificatePasswordField"), kPfxPassword);
        click(certificate, "pickCertificateButton");
        click(certificate, "sendCertificateButton");
        // The two closeTop calls close the message dialog and then the certificate dialog, in that
        // order.
        ASSERT_TRUE(waitUntil([&] { return messages().contains("Certificado enviado"); }));
        EXPECT_FALSE(freights->isLoading());
        closeTop();
        closeTop();
    }

    // "Enviar CT-e" up to the NF-e key dialog, choosing the CFOP at index cfop (-1 keeps it).
    QWidget *startSending(StepperWidget *dialog, int cfop = -1) {
        // Step 1 holds the send button, as step 0 holds the certificate button.
        dialog->stepper()->setCurrentStep(1);
        click(dialog, "sendCteButton");
        EXPECT_TRUE(waitUntil([&] { return topLayer("cfopDialog") != nullptr; }));
        QWidget *choice = topLayer("cfopDialog");
        auto *drop = choice->findChild<QComboBox *>("cfopDropDown");
        if (cfop >= 0) {
            drop->setCurrentIndex(cfop);
            // setCurrentIndex does not emit activated, which QComboBox emits only on user
            // interaction, so the signal is emitted here by hand.
            Q_EMIT drop->activated(cfop);
        }
        click(choice, "cfopOk");
        EXPECT_TRUE(waitUntil([&] { return topLayer("invoiceNumberDialog") != nullptr; }));
        return topLayer("invoiceNumberDialog");
    }

    // The MDF-e dialog for f, loaded.
    MdfeStepper *openMdfe(const QString &cteKey, const FreightModel &f) {
        design::LayerHandle layer = MdfeStepper::open(window.get(), {cteKey, f, home->currentCompany()}, deps());
        auto *dialog = qobject_cast<MdfeStepper *>(layer.content());
        // After the load a pass of the event loop lets the dialog lay out its loaded content.
        EXPECT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
        QCoreApplication::processEvents();
        return dialog;
    }

    // The driver registered at the service, as the CT-e dialog's first step does.
    void registerDriver() {
        const DriverModel driver = runTask(home->getDriverData("motorista-1"));
        const QString pfx = writePfx();
        // The manager is given the loaded driver and the certificate path directly, so the driver
        // is registered without any dialog.
        core::CertificateManager manager([driver] { return driver; }, [pfx] { return pfx; });
        manager.pickCertificate();
        manager.setPassword(kPfxPassword);
        // An empty result means the registration failed.
        ASSERT_TRUE(runTask(manager.getDriverDataToApi({})).has_value());
    }

    // The stand-in's copy of the last manifest it received.
    QString lastManifest() {
        // Only the newest "mdfe" row is read; the result is empty when none exists.
        sandbox::Statement q = sandbox().services().db().prepare(
            "SELECT tx2 FROM fiscal_documents WHERE kind = 'mdfe' ORDER BY created_micros DESC LIMIT 1");
        return q.next() ? q.text(0) : QString();
    }

    QWidget *fillInsurer(MdfeStepper *dialog, const QStringList &values) {
        dialog->stepper()->setCurrentStep(0);
        click(dialog, "fillInsurerButton");
        QWidget *form = topLayer("insurerDialog");
        EXPECT_NE(form, nullptr);
        const char *names[] = {"insurerNameField", "insurerCnpjField", "policyNumberField", "endorsementField"};
        // Fills up to four fields in order and clears each one first; fewer values leave the rest
        // as they were.
        for (int i = 0; i < 4 && i < values.size(); ++i) {
            auto *field = form->findChild<QLineEdit *>(names[i]);
            field->clear();
            QTest::keyClicks(field, values[i]);
        }
        return form;
    }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    std::shared_ptr<platform::desktop::ScriptedFilePicker> picker;
    QStringList keys;  // what the CT-e dialog handed back
    std::unique_ptr<QWidget> window;
    QList<QUrl> opened;
    // true by default, so URLs open unless a test sets this to false.
    bool browserWorks = true;
    QTemporaryDir folder;
};

using testing_support::ConsoleCapture;

} // namespace fiscal_testing
