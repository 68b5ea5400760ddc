// The program's tasks done with the keyboard alone, offscreen against the
// sandbox: each task reaches its controls by Tab, types, opens pickers and
// presses buttons with Enter or Space, and ends in what is stored.

#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/shared/choice_box.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "freight_details_fixture.h"
#include "support/toast_text.h"

#include <QLineEdit>
#include <QTest>

using namespace home_testing;

namespace {

// What a user would call the control that has the focus: a button's text, a
// field's label or hint.
QString nameOf(QWidget *w) {
    // Walks from the widget up through its parents. At each level it takes a StandardButton's
    // label, else a ValidatedTextField's label (or its hint when the label is empty), else a
    // non-empty accessible name. If none is found, the focused widget's own class name is used,
    // which is why tabTo can look for "design::ChoiceBox".
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *button = qobject_cast<design::StandardButton *>(p)) return button->inputs().label;
        if (auto *field = qobject_cast<design::ValidatedTextField *>(p))
            return field->fieldSpec().label.isEmpty() ? field->fieldSpec().hint : field->fieldSpec().label;
        if (!p->accessibleName().isEmpty()) return p->accessibleName();
    }
    return QString::fromLatin1(w->metaObject()->className());
}

// Adds the complaints controller to the freight-details fixture and makes the window active, since
// the keys are sent to whatever widget holds the application's focus.
class KeyboardTasksTest : public FreightDetailsTest {
protected:
    void SetUp() override {
        FreightDetailsTest::SetUp();
        complaints = std::make_shared<ComplaintsController>(std::make_shared<ComplaintsRepository>(*refs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // The window, and every dialog on it, is released before the controllers those dialogs
        // were given.
        window.reset();
        complaints.reset();
        FreightDetailsTest::TearDown();
    }

    static QWidget *focused() { return QApplication::focusWidget(); }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // An ASSERT inside a helper returns only from the helper; the test records the failure and
        // carries on.
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), k, m);
    }
    static void type(const QString &text) {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClicks(focused(), text);
    }
    // Tab until the control named `name` has the focus; fails after a lap.
    static bool tabTo(const QString &name) {
        QStringList seen;
        // Checks the current focus before each Tab, so it returns at once when the control already
        // has the focus. 80 Tabs count as a lap, and every stop is listed in the failure message.
        for (int step = 0; step < 80; ++step) {
            if (focused() && nameOf(focused()) == name) return true;
            seen << (focused() ? nameOf(focused()) : QStringLiteral("(none)"));
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        ADD_FAILURE() << "Tab never reaches \"" << name.toStdString() << "\"; stops: " << seen.join(" | ").toStdString();
        return false;
    }
    std::shared_ptr<ComplaintsController> complaints;
};

} // namespace

TEST_F(KeyboardTasksTest, EachTaskIsDoneWithTheKeysAloneAndEndsInWhatIsStored) {
    // Central is stored under the company's galpoes, so the warehouse list has one entry before
    // the tasks start.
    WarehouseModel central = WarehouseModel::newInstance();
    central.id = QStringLiteral("g-1");
    central.nome = QStringLiteral("Central");
    central.endereco = models_fixtures::sampleAddress("80.010-000", "Curitiba", -25.4284, -49.2733);
    const QString warehousesPath = QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/galpoes");
    seedDocument(warehousesPath + QStringLiteral("/g-1"), central.toMap());
    const auto companyFreights = [&] {
        int n = 0;
        // Each matching freight adds true, counted as 1.
        for (const Document &d : list(QStringLiteral("fretes"))) n += d["id_empresa"].toString() == kCompanyId;
        return n;
    };
    FreightModel pickup = linkedFreight(QStringLiteral("frete-coleta"));
    // The driver has confirmed and arrived at the warehouse; this is the state the last task's
    // "Confirmar coleta" works from.
    pickup.statusFrete.motoristaConfirmado.situacao = pickup.statusFrete.motoristaChegouAoArmazem.situacao = true;
    pickup.statusFrete.coletaRealizada.observacao = QStringLiteral("carga_coletada_pelo_motorista");
    seedFreight(pickup);
    FreightModel offered = linkedFreight(QStringLiteral("frete-livre"));
    // With no responsible driver and no linking status, the freight is unlinked. Its price of 1500
    // is what the edit task replaces with 1800.
    offered.idMotoristaResponsavel.clear();
    offered.statusFrete.vinculado = {};
    offered.precoFrete = 1500;
    offered.nomeGalpaoPartida = central.nome;
    offered.enderecoPartida = central.endereco;
    seedFreight(offered);
    ComplaintModel complaint = ComplaintModel::create();
    complaint.id = QStringLiteral("r-1");
    complaint.idEmpresa = kCompanyId;
    complaint.idFrete = pickup.id;
    complaint.idMotorista = kDriverId;
    complaint.motivo = QStringLiteral("Atraso");
    // One complaint is stored first, so opening a complaint must leave two, and resolving reads
    // this one back.
    const QString complaintPath = QStringLiteral("administrativo/drovana/reclamacoes/r-1");
    seedDocument(complaintPath, complaint.toMap());
    // Counted once before any task runs; only the publish task is expected to add one freight to
    // it.
    const int freightsBefore = companyFreights();
    int freightsAtOpen = 0;

    // Each task opens its screen, drives it with keys, and names the stored result that the loop
    // below polls for.
    const struct {
        const char *task;
        std::function<void()> open;
        std::function<void()> keys;
        std::function<bool()> stored;
    } tasks[] = {
        {"register a warehouse",
         [&] { NewWarehouseDialog::open(window.get(), WarehouseModel::newInstance(), {}, {warehouses, [] { return kCompanyId; }}); },
         [&] {
             // The warehouse form's first field takes the focus when the form opens.
             ASSERT_EQ(nameOf(focused()), "Apelido");
             type(QStringLiteral("Filial Paulista"));
             ASSERT_TRUE(tabTo(QStringLiteral("CEP")));
             type(QStringLiteral("01310100"));
             key(Qt::Key_Return);  // looks the address up
             // The address lookup moves the focus to Logradouro once it answers; waiting here
             // keeps the next Tab from starting too early.
             ASSERT_TRUE(waitUntil([] { return nameOf(focused()) == QLatin1String("Logradouro"); }));
             ASSERT_TRUE(tabTo(QStringLiteral("Nº")));
             type(QStringLiteral("900"));
             ASSERT_TRUE(tabTo(QStringLiteral("Cadastrar")));
             key(Qt::Key_Return);
         },
         [&] { return list(warehousesPath).size() == 2; }},
        {"publish a freight",
         [&] {
             // The form's day source returns a fixed day, and every date picked below counts from
             // it.
             NewFreightDialog::open(window.get(), FreightModel::create(), true, [] {},
                                    workspace, {[] { return QDate(2030, 3, 10); }, {}});
         },
         [&] {
             // The warehouse drop-down fills from the live list; the form's
             // first field, it takes the focus then.
             design::ChoiceBox *pickup = nullptr;
             ASSERT_TRUE(waitUntil([&] {
                 for (auto *box : host->layers().last().content()->findChildren<design::ChoiceBox *>())
                     if (box->findText(QStringLiteral("Central")) >= 0) pickup = box;
                 return pickup != nullptr;
             }));
             // The box is found by its "Central" entry, which appears only once the live list has
             // loaded.
             ASSERT_TRUE(waitUntil([&] { return focused() == pickup; }));
             const auto pickDate = [&](const QString &field, int daysAhead) {
                 ASSERT_TRUE(tabTo(field));
                 // Return opens the picker on the given day, each Right moves one day ahead, and
                 // Return picks; pickDate("Dia", 3) picks three days after it. The focus then has
                 // to come back to the field.
                 key(Qt::Key_Return);
                 for (int i = 0; i < daysAhead; ++i) key(Qt::Key_Right);
                 key(Qt::Key_Return);
                 ASSERT_TRUE(waitUntil([&] { return focused() && nameOf(focused()) == field; }))
                     << "the focus ends on " << (focused() ? nameOf(focused()).toStdString() : "nothing");
             };
             const auto pickHour = [&](const QString &field, const QString &hh, const QString &mm) {
                 ASSERT_TRUE(tabTo(field));
                 // Space opens the hour picker; hours and minutes are typed into two parts with
                 // Tab between them, and Return picks.
                 key(Qt::Key_Space);
                 type(hh);
                 key(Qt::Key_Tab);
                 type(mm);
                 key(Qt::Key_Return);
                 ASSERT_TRUE(waitUntil([&] { return focused() && nameOf(focused()) == field; }))
                     << "the focus ends on " << (focused() ? nameOf(focused()).toStdString() : "nothing");
             };
             pickDate(QStringLiteral("Dia"), 3);
             pickHour(QStringLiteral("Hora"), QStringLiteral("18"), QStringLiteral("00"));
             ASSERT_TRUE(tabTo(QStringLiteral("CEP")));
             type(QStringLiteral("01310100"));
             key(Qt::Key_Return);
             ASSERT_TRUE(waitUntil([] { return nameOf(focused()) == QLatin1String("Logradouro"); }));
             ASSERT_TRUE(tabTo(QStringLiteral("Nº")));
             type(QStringLiteral("1000"));
             ASSERT_TRUE(tabTo(QStringLiteral("Tara")));
             type(QStringLiteral("1500"));
             ASSERT_TRUE(tabTo(QStringLiteral("Preço do frete")));
             // The price field takes digits as cents, going by the check below: 250000 is stored
             // as 2500.
             type(QStringLiteral("250000"));
             pickDate(QStringLiteral("Inicial"), 0);
             // Return, one Right and Return pick the day after the loading start, without waiting
             // for the focus to come back.
             ASSERT_TRUE(tabTo(QStringLiteral("Final")));  // the loading dates' end
             key(Qt::Key_Return);
             key(Qt::Key_Right);
             key(Qt::Key_Return);
             // The hour fields share their names with the date fields. tabTo goes forward from the
             // Final date, so the first "Inicial" it meets is the hour's, and then the next
             // "Final" is the hour's too.
             pickHour(QStringLiteral("Inicial"), QStringLiteral("08"), QStringLiteral("00"));
             pickHour(QStringLiteral("Final"), QStringLiteral("09"), QStringLiteral("30"));
             ASSERT_TRUE(tabTo(QStringLiteral("design::ChoiceBox")));  // the warehouse, first of the screen
             // Down moves the warehouse choice by one entry. The box has no label, so it is
             // reached by its class name after Tab wraps round to the start.
             key(Qt::Key_Down);
             ASSERT_TRUE(tabTo(QStringLiteral("Publicar Frete")));
             key(Qt::Key_Return);
         },
         [&] {
             // The new freight is found by its price of 2500. The deadline is the fixed day plus
             // three at 18:00, and loading runs from the fixed day at 8:00 to the next day at
             // 9:30.
             if (companyFreights() != freightsBefore + 1) return false;
             for (const Document &d : list(QStringLiteral("fretes"))) {
                 const FreightModel f = FreightModel::fromDocument(d);
                 if (f.idEmpresa != kCompanyId || f.precoFrete != 2500) continue;
                 // What was picked and typed, not the form's defaults.
                 EXPECT_EQ(f.nomeGalpaoPartida, "Central");
                 EXPECT_EQ(f.prazoMaximoDeEntrega, QDateTime(QDate(2030, 3, 13), QTime(18, 0)));
                 EXPECT_EQ(f.dataInicioCarregamento, QDateTime(QDate(2030, 3, 10), QTime(8, 0)));
                 EXPECT_EQ(f.dataTerminoCarregamento, QDateTime(QDate(2030, 3, 11), QTime(9, 30)));
                 EXPECT_EQ(f.enderecoDestino.numero, 1000);
                 EXPECT_DOUBLE_EQ(f.tara, 1500);
                 return true;
             }
             return false;
         }},
        {"leave a half-filled new freight with Esc, as its \"Cancelar\"",
         [&] {
             // As "Cadastrar Frete" opens it: a tap outside does not close it.
             freightsAtOpen = companyFreights();
             NewFreightDialog::open(window.get(), FreightModel::create(), false, [] {},
                                    workspace, {[] { return QDate(2030, 3, 10); }, {}});
         },
         [&] {
             ASSERT_TRUE(tabTo(QStringLiteral("Tara")));
             type(QStringLiteral("1500"));
             // Esc alone closes the dialog; the check below wants no layer left and the freight
             // count unchanged.
             key(Qt::Key_Escape);
         },
         [&] { return host->layerCount() == 0 && companyFreights() == freightsAtOpen; }},
        {"open a complaint",
         [&] {
             NewComplaintDialog::open(window.get(), freightOf(kCompanyId, kDriverId, models_fixtures::at(2024, 5, 1)), [] {},
                                      workspaceOf({.home = controller, .freights = freights, .complaints = complaints}));
         },
         [&] {
             ASSERT_TRUE(tabTo(QStringLiteral("design::ChoiceBox")));
             // Down moves the complaint form's choice box off its first entry; the box has no
             // label, so it is reached by its class name.
             key(Qt::Key_Down);
             ASSERT_TRUE(tabTo(QStringLiteral("Descreva seu problema")));
             type(QStringLiteral("A carga chegou molhada."));
             ASSERT_TRUE(tabTo(QStringLiteral("Criar reclamação")));
             key(Qt::Key_Return);
         },
         [&] { return list(QStringLiteral("administrativo/drovana/reclamacoes")).size() == 2; }},
        {"resolve a complaint",
         [&] { ComplaintDetailsDialog::open(window.get(), {.complaints = {complaint}}, workspaceOf({.home = controller, .freights = freights, .complaints = complaints})); },
         [&] {
             ASSERT_TRUE(tabTo(QStringLiteral("Resolver")));
             key(Qt::Key_Return);
         },
         [&] { return ComplaintModel::fromDocument(read(complaintPath)).status.resolvido.situacao; }},
        {"edit a freight",
         [&] {
             // The day source returns the offered freight's own loading day instead of a fixed
             // one.
             const QDate loading = offered.dataInicioCarregamento.date();
             NewFreightDialog::open(window.get(), offered, true, [] {},
                                    workspace, {[loading] { return loading; }, {}});
         },
         [&] {
             // The stored warehouse is chosen again once the live list has it.
             ASSERT_TRUE(waitUntil([&] {
                 // The stored warehouse counts as chosen once a box displays "Central".
                 for (auto *box : host->layers().last().content()->findChildren<design::ChoiceBox *>())
                     if (box->displayText() == QLatin1String("Central")) return true;
                 return false;
             }));
             ASSERT_TRUE(tabTo(QStringLiteral("Preço do frete")));
             // Ctrl+A selects the current price, so the typed 180000 replaces it and is stored as
             // 1800.
             key(Qt::Key_A, Qt::ControlModifier);
             type(QStringLiteral("180000"));
             ASSERT_TRUE(tabTo(QStringLiteral("Atualizar frete")));
             key(Qt::Key_Return);
         },
         [&] { return stored(offered.id).precoFrete == 1800; }},
        {"confirm a pickup",
         [&] { openDialog(pickup); },
         [&] {
             ASSERT_TRUE(tabTo(QStringLiteral("Confirmar coleta")));
             key(Qt::Key_Return);
         },
         [&] { return stored(pickup.id).statusFrete.coletaRealizada.situacao; }},
    };
    // Each task starts from the window with no layer. Every layer is closed from the top down
    // after the check, and a failed keys step still lets the next task run.
    for (const auto &t : tasks) {
        SCOPED_TRACE(t.task);
        t.open();
        settle();
        t.keys();
        // The toast's text is added so that a failure shows what the program reported.
        EXPECT_TRUE(waitUntil(t.stored)) << "nothing stored; toast: " << testing_support::toastText(window.get()).toStdString();
        while (!host->layers().isEmpty()) host->layers().last().close();
        settle();
    }
}

// The freight details' payment entry opens the Pix screen (through the
// loading message of its read); Esc closes it and the keyboard is back on the
// entry, whatever the details read meanwhile.
TEST_F(KeyboardTasksTest, ClosingThePixScreenGivesTheKeysBackToItsEntry) {
    // The freight is set up with its pickup done and a transaction that is waiting for payment and
    // expires far ahead.
    FreightModel paying = linkedFreight(QStringLiteral("frete-pix"));
    // One chained assignment gives all three statuses the same done value.
    paying.statusFrete.motoristaConfirmado = paying.statusFrete.motoristaChegouAoArmazem =
        paying.statusFrete.coletaRealizada = {true, models_fixtures::at(2024, 6, 1), ""};
    paying.pagamento.lastTransaction.qrCode = QStringLiteral("00020126580014br.gov.bcb.pix0136abc");
    paying.pagamento.lastTransaction.status = QStringLiteral("waiting_payment");
    paying.pagamento.lastTransaction.expiresAt = models_fixtures::at(2030, 6, 2, 14, 7);
    seedFreight(paying);
    openDialog(paying);
    settle();
    const QString entry = QStringLiteral("Pagar com Pix");
    // Round 0 presses Return and round 1 presses Space, so both keys must open the screen and give
    // the focus back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(tabTo(entry));
        key(round == 0 ? Qt::Key_Return : Qt::Key_Space);
        PixPaymentDialog *pix = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The top layer is the Pix screen only once its read is done; the test waits past the
            // Loading view first.
            pix = qobject_cast<PixPaymentDialog *>(host->layers().last().content());
            return pix && pix->view() != PixPaymentDialog::View::Loading;
        }));
        settle();
        ASSERT_TRUE(focused() && pix->isAncestorOf(focused())) << "the Pix screen takes the keys";
        key(Qt::Key_Escape);
        // One layer left means the details dialog alone is open again.
        ASSERT_TRUE(waitUntil([&] { return host->layerCount() == 1; }));
        settle();
        EXPECT_TRUE(focused() && nameOf(focused()) == entry)
            << "the focus is on " << (focused() ? nameOf(focused()).toStdString() : "nothing");
    }
}
