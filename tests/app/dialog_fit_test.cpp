// Every kind of dialog of the program fits every window it can open in, at
// 100 %, 150 % and 200 % on 1366x768 and 1920x1080 screens: it lies inside
// the window with a margin and centred on it, is not squeezed below its minimum, and keeps its
// buttons in sight (a taller body scrolls). The workspace needs 1015 logical
// pixels of width, so its dialogs meet the windows that wide; the start
// pages' dialogs meet every one.

#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/company_freight_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "app/modules/login/controller/login_controller.h"
#include "app/modules/login/pages/password_recovery_dialog.h"
#include "app/modules/login/repository/login_repository.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/time_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "freight_details_fixture.h"
#include "support/layer_fit.h"
#include "support/image_bytes.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

using namespace home_testing;
using models_fixtures::at;

// A single-colour 900×1400 portrait PNG, taller than every window tried, so the receipt dialog
// must fit a picture larger than the space it gets.
QByteArray receiptPhoto() { return testing_support::filledPng(QSize(900, 1400), QColor(0xE8, 0xEE, 0xF7)); }

// Extends the freight-details fixture with the chat, complaints and login controllers, and with a
// freight, driver, warehouse and complaint that the dialogs below open on.
class DialogFitTest : public FreightDetailsTest {
protected:
    void SetUp() override {
        FreightDetailsTest::SetUp();
        chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*refs));
        // The complaints dialogs get their own workspace, whose repository reads a fixed clock.
        complaintsWorkspace = workspaceOf(
            {.home = controller, .freights = freights, .warehouses = warehouses,
             .complaints = std::make_shared<ComplaintsController>(
                 std::make_shared<ComplaintsRepository>(*refs, [] { return at(2024, 6, 10, 15, 30); }))});
        login = std::make_shared<LoginController>(std::make_shared<LoginRepository>(*refs, *auth));
        // Both are parented to the window, so they are deleted with it. The password recovery
        // dialog takes them.
        email = new design::TextController(window.get());
        emailFocus = new design::FocusHandle(window.get());

        // The freight is seeded with its driver confirmed and arrived, the collection done, and a
        // closed payment whose last transaction is waiting. The freight, payment and fiscal
        // dialogs open on that state.
        freight = linkedFreight();
        freight.statusFrete.motoristaConfirmado.situacao = freight.statusFrete.motoristaChegouAoArmazem.situacao = true;
        freight.statusFrete.coletaRealizada = {true, at(2024, 6, 1), ""};
        freight.pagamento.closed = true;
        freight.pagamento.lastTransaction.qrCode = QStringLiteral("00020126580014br.gov.bcb.pix0136abc");
        freight.pagamento.lastTransaction.status = QStringLiteral("waiting_payment");
        freight.pagamento.lastTransaction.expiresAt = at(2024, 6, 2, 14, 7);
        seedFreight(freight);
        // The driver is read back from the seeded document, so it matches what the sandbox holds.
        driver = DriverModel::fromDocument(read(QStringLiteral("motoristas/") + kDriverId));

        warehouse = WarehouseModel::newInstance();
        warehouse.id = QStringLiteral("g-1");
        warehouse.nome = QStringLiteral("Galpão Central CIC");
        warehouse.endereco = models_fixtures::sampleAddress("80.010-000", "Curitiba", -25.4284, -49.2733);
        // The warehouse is stored under the company's own subcollection.
        seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/galpoes/g-1"), warehouse.toMap());

        // The complaint is not seeded; it is handed straight to the details dialog.
        complaint = ComplaintModel::create();
        complaint.id = QStringLiteral("c-1");
        complaint.idFrete = freight.id;
        complaint.protocoloFrete = freight.protocolo;
        complaint.idEmpresa = kCompanyId;
        complaint.idMotorista = kDriverId;
        complaint.nomeMotorista = driver.nome;
        complaint.motivo = QStringLiteral("Atraso");
        complaint.descricao = QStringLiteral("A carga chegou dois dias depois do prazo combinado com o motorista.");
        complaint.abertoEm = at(2024, 6, 3, 9);
        complaint.status.novo = {true, at(2024, 6, 3, 9), ""};
    }
    void TearDown() override {
        chats.reset();
        complaintsWorkspace = {};
        login.reset();
        FreightDetailsTest::TearDown();
    }
    // refs is copied into the lambda by value, so each call returns that copy.
    fiscal_dialogs::Dependencies fiscal() {
        FiredartRefs copy = *refs;
        return {controller, freights, [copy] { return copy; }};
    }
    // The last layer is the one opened most recently, such as a picker over the new freight form.
    // When nothing is open the result is nullptr.
    QWidget *topContent() const {
        const auto layers = host->layers();
        return layers.isEmpty() ? nullptr : layers.last().content();
    }
    // Every layer is closed, then the test waits until the host reports none, so the next kind
    // starts on an empty host.
    void closeAll() {
        for (const design::LayerHandle &layer : host->layers()) layer.close();
        waitUntil([&] { return host->layerCount() == 0; });
    }

    std::shared_ptr<ChatController> chats;
    Workspace complaintsWorkspace;
    std::shared_ptr<LoginController> login;
    design::TextController *email = nullptr;
    design::FocusHandle *emailFocus = nullptr;
    FreightModel freight;
    DriverModel driver;
    WarehouseModel warehouse;
    ComplaintModel complaint;
};

// For each window size, every kind of dialog is opened in turn. Its top layer is checked for fit,
// for lying inside the window less kWindowMargin on each side, and for being centred within 2 px.
// A snapshot is saved and the layer is closed before the next kind.
TEST_F(DialogFitTest, EveryDialogFitsTheSmallestWorkspaceAndALaptopScreen) {
    struct Kind {
        const char *name;
        std::function<void()> open;
    };
    const auto newFreight = [&] {
        NewFreightDialog::open(window.get(), FreightModel::create(), false, {}, workspace);
    };
    // A picker opens over the form from its field, by F4 as the keyboard does.
    const auto pickerOf = [&](auto *field) {
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        ASSERT_TRUE(field->pickerLayer().isOpen());
    };
    const Kind kinds[] = {
        {"new_freight", newFreight},
        {"date_picker",
         [&] {
             newFreight();
             // The picker's layer lies above the form's, so the picker is what gets measured.
             pickerOf(topContent()->findChild<design::DateTextFieldWeb *>());
         }},
        {"time_picker",
         [&] {
             newFreight();
             pickerOf(topContent()->findChild<design::TimeTextFieldWeb *>());
         }},
        {"price", [&] { FreightPriceCalculationDialog::open(window.get(), {}, workspace); }},
        {"loading", [&] { design::showLoadingDialog(window.get(), QStringLiteral("Carregando dados...")); }},
        {"fiscal_message",
         [&] {
             fiscal_dialogs::showMessage(window.get(), {.text = QStringLiteral("O CT-e pode ter sido emitido."),
                                                        .withOk = true});
         }},
        {"freight_details", [&] { FreightDetailsDialog::open(window.get(), freight, workspace); }},
        {"link_driver", [&] { LinkDriverToFreightDialog::open(window.get(), freight, workspace); }},
        {"driver_details", [&] { DriverDetailsDialog::open(window.get(), driver, controller, freights); }},
        {"pix_payment", [&] { PixPaymentDialog::open(window.get(), freight, freights); }},
        {"receipt_photo", [&] { ReceiptPictureDialog::open(window.get(), receiptPhoto()); }},
        {"cte", [&] { StepperWidget::open(window.get(), {{}, freight, controller->currentCompany(), kDriverId}, fiscal()); }},
        {"mdfe", [&] { MdfeStepper::open(window.get(), {{}, freight, controller->currentCompany()}, fiscal()); }},
        {"cte_certificate",
         [&] {
             auto layer = StepperWidget::open(window.get(), {{}, freight, controller->currentCompany(), kDriverId}, fiscal());
             // The certificate dialog opens from the stepper, above it, and is the layer checked.
             qobject_cast<StepperWidget *>(layer.content())->openCertificateDialog();
         }},
        {"mdfe_insurer",
         [&] {
             auto layer = MdfeStepper::open(window.get(), {{}, freight, controller->currentCompany()}, fiscal());
             qobject_cast<MdfeStepper *>(layer.content())->openInsurerDialog();
         }},
        {"new_warehouse",
         [&] {
             NewWarehouseDialog::open(window.get(), WarehouseModel::newInstance(), {},
                                      {warehouses, [] { return kCompanyId; }});
         }},
        {"warehouse_qr_code", [&] { WarehouseQrCodeDialog::open(window.get(), warehouse); }},
        {"new_chat", [&] { NewChatDialog::open(window.get(), {}, controller, chats); }},
        {"messages", [&] { runTask(openMessagesDialogWith(window.get(), controller, driver)); }},
        {"complaint_details", [&] { ComplaintDetailsDialog::open(window.get(), {.complaints = {complaint}, .driver = driver}, complaintsWorkspace); }},
        {"new_complaint", [&] { NewComplaintDialog::open(window.get(), freight, {}, complaintsWorkspace); }},
        {"complaint_freight_choice", [&] { CompanyFreightComplaintDialog::open(window.get(), complaintsWorkspace); }},
        {"company_under_review", [&] { showCompanyInAnalisysDialog(window.get(), controller); }},
        {"incomplete_data", [&] { showCompanyIncompleteDataDialog(window.get(), controller, {}); }},
        {"password_recovery", [&] { PasswordRecoveryDialog::open(window.get(), login, email, emailFocus); }},
        {"decision",
         [&] {
             design::TakeADecisionDialog::show(window.get(), {.title = QStringLiteral("Excluir frete"),
                                                              .message = QStringLiteral("Deseja mesmo excluir o frete?"),
                                                              .keepLabel = QStringLiteral("Cancelar"),
                                                              .actionLabel = QStringLiteral("Excluir")});
         }},
    };
    // The smallest workspace, 1366x768 at 100 %, 1920x1080 at 150 % and at 100 %.
    for (const QSize size : {QSize(1015, 700), QSize(1366, 768), QSize(1280, 720), QSize(1920, 1080)}) {
        // settle lets the resize lay out before any dialog is placed.
        window->resize(size);
        settle();
        for (const Kind &kind : kinds) {
            kind.open();
            settle();
            QWidget *content = topContent();
            ASSERT_NE(content, nullptr) << kind.name;
            EXPECT_EQ(testing_support::layerFitProblem(content), QString())
                << kind.name << " at " << size.width() << "x" << size.height();
            // The content's rect in the window's coordinates, compared below with the window's own
            // rect.
            const QRect placed(content->mapTo(window.get(), QPoint(0, 0)), content->size());
            EXPECT_TRUE(window->rect()
                            .adjusted(design::placement::kWindowMargin, design::placement::kWindowMargin,
                                      -design::placement::kWindowMargin, -design::placement::kWindowMargin)
                            .contains(placed))
                << kind.name << " at " << size.width() << "x" << size.height() << " touches the window's edge";
            // The manhattan length adds the two offsets: one pixel left and one up gives 2, which
            // still passes.
            const QPoint offCentre = placed.center() - window->rect().center();
            EXPECT_LE(offCentre.manhattanLength(), 2)
                << kind.name << " at " << size.width() << "x" << size.height() << " is off the window's centre by "
                << offCentre.x() << "," << offCentre.y();
            // The snapshot name reads, for example, fit_pix_payment_1366x768.
            snapshot(window.get(), QStringLiteral("fit_%1_%2x%3").arg(QLatin1String(kind.name)).arg(size.width()).arg(size.height()));
            closeAll();
        }
    }
}

// The start pages' dialogs at every scale of both screens, down to
// 1366x768 at 200 % less the window's frame.
TEST_F(DialogFitTest, StartPageDialogsFitEveryScale) {
    // Only the password recovery dialog is opened here; it must fit every size, down to 683×336.
    for (const QSize size : {QSize(911, 512), QSize(960, 540), QSize(683, 336)}) {
        window->resize(size);
        settle();
        PasswordRecoveryDialog::open(window.get(), login, email, emailFocus);
        settle();
        EXPECT_EQ(testing_support::layerFitProblem(topContent()), QString()) << size.width() << "x" << size.height();
        closeAll();
    }
}

} // namespace
