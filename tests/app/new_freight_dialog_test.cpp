// The new-freight form: its rules as rules (check order, money text, the
// record it saves), and the dialog against the sandbox: the live warehouse
// row, the postal-code lookup, edit mode and saving.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/pages/new_freight_form.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/buttons/title_switch_button_web.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "design_system/widgets/shared/choice_box.h"
#include "filled_forms.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/server/faults.h"
#include "support/layer_fit.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QLineEdit>
#include <QTest>

using namespace home_testing;
using new_freight::Control;
using new_freight::Form;

namespace {

// Two groups of tests share this file and its fixed day of kToday (10 March 2030). The first group
// calls the pure form functions directly: firstFailure, the money, coordinate and weight text
// helpers, and freightFromForm. The second group uses the NewFreightDialogTest fixture, which
// signs in, seeds the sandbox, builds the home, warehouse and freight controllers and opens the
// dialog with a clock that returns kToday, so the dates mean the same thing in both groups. Each
// dialog test then drives the widgets and checks the toast text and the documents left in the
// sandbox's "fretes" and "galpoes" collections.
const QDate kToday(2030, 3, 10);

// Builds a warehouse at a sample Curitiba address; the default coordinates are nonzero, so it
// passes the warehouse latitude/longitude check unless a test sets one of them to 0.
WarehouseModel warehouseAt(const QString &id, const QString &name, double lat = -25.4284, double lng = -49.2733) {
    WarehouseModel w = WarehouseModel::newInstance();
    w.id = id;
    w.nome = name;
    w.endereco = models_fixtures::sampleAddress("80.010-000", "Curitiba", lat, lng);
    return w;
}

// A form that passes every check.
Form validForm() {
    // The dates and hours sit right on the rule boundaries around kToday: loading starts today,
    // and delivery is on the same day loading ends, so moving any one of them back by one day or
    // one minute turns the case into a failure.
    Form f;
    f.warehouse = warehouseAt("g-1", "Central");
    f.cep = "01.310-100";
    f.logradouro = "Avenida Paulista";
    f.numero = "1000";
    f.bairro = "Bela Vista";
    f.cidade = "São Paulo";
    f.uf = "SP";
    f.latitude = "-23.5629";
    f.longitude = "-46.6544";
    // Loading start is today exactly, so "09/03/2030" is the smallest change that breaks the
    // not-before-today rule.
    f.loadingStartDate = "10/03/2030";
    f.loadingEndDate = "12/03/2030";
    f.loadingStartHour = "12:30";
    // Half an hour after the start hour, so 12:29 fails and 12:30 passes as equal hours.
    f.loadingEndHour = "13:00";
    f.deliveryDate = "12/03/2030";
    f.deliveryHour = "18:00";
    f.tara = "1500";
    // Money text in the Brazilian style, with a dot for thousands and a comma for cents;
    // moneyFromText reads it as 1000.56.
    f.price = "R$ 1.000,56";
    return f;
}

// Each case makes one change to the valid form and expects the first failing check's message and
// the control it focuses. Several cases break two fields to prove the order. "no warehouse" also
// clears the CEP but still gets the warehouse message, and "cep" also clears Logradouro but gets
// the CEP message. Warehouse failures focus no control.
TEST(NewFreightFormRules, ChecksRunInOrderAndNameTheirTextAndFocus) {
    struct Case {
        const char *what;
        std::function<void(Form &)> change;
        const char *text;  // "" when the form passes
        Control focus;
    };
    // "blank is not empty" shows that a field holding only a space counts as filled, and "uf and
    // complemento" shows that those two fields are never checked.
    const Case cases[] = {
        {"valid", [](Form &) {}, "", Control::None},
        {"no warehouse", [](Form &f) { f.warehouse = WarehouseModel::newInstance(); f.cep.clear(); },
         "Selecione um Galpão de partida", Control::None},
        {"warehouse latitude 0", [](Form &f) { f.warehouse.endereco.latitude = 0; },
         "O Galpão escolhido possui Latitude e Longitude inválidas.", Control::None},
        {"warehouse longitude 0", [](Form &f) { f.warehouse.endereco.longitude = 0; },
         "O Galpão escolhido possui Latitude e Longitude inválidas.", Control::None},
        {"cep", [](Form &f) { f.cep.clear(); f.logradouro.clear(); }, "CEP inválido ou vazio", Control::Cep},
        {"logradouro", [](Form &f) { f.logradouro.clear(); }, "Preencha o Logradouro", Control::Logradouro},
        {"numero", [](Form &f) { f.numero.clear(); }, "Preencha o Número", Control::Numero},
        {"bairro", [](Form &f) { f.bairro.clear(); }, "Preencha o Bairro", Control::Bairro},
        {"cidade", [](Form &f) { f.cidade.clear(); }, "Preencha a Cidade", Control::Cidade},
        {"uf and complemento are not examined", [](Form &f) { f.uf.clear(); f.complemento.clear(); }, "", Control::None},
        {"latitude", [](Form &f) { f.latitude.clear(); }, "Preencha a Latitude do Local de destino", Control::Latitude},
        {"longitude", [](Form &f) { f.longitude.clear(); }, "Preencha a Longitude do Local de destino", Control::Longitude},
        {"blank is not empty", [](Form &f) { f.bairro = " "; }, "", Control::None},
        {"start date", [](Form &f) { f.loadingStartDate.clear(); }, "Selecione a data inicial do carregamento",
         Control::LoadingStartDate},
        {"start yesterday", [](Form &f) { f.loadingStartDate = "09/03/2030"; },
         "A data inicial do carregamento não pode ser inferior ao dia de hoje", Control::LoadingStartDate},
        {"end date", [](Form &f) { f.loadingEndDate.clear(); }, "Selecione a data final do carregamento",
         Control::LoadingEndDate},
        {"end before start", [](Form &f) { f.loadingStartDate = "11/03/2030"; f.loadingEndDate = "10/03/2030"; },
         "A data final do carregamento não pode anteceder a data inicial", Control::LoadingEndDate},
        {"start hour", [](Form &f) { f.loadingStartHour.clear(); }, "Selecione a hora inicial para carregamento",
         Control::LoadingStartHour},
        {"end hour", [](Form &f) { f.loadingEndHour.clear(); }, "Selecione a hora final do carregamento",
         Control::LoadingEndHour},
        {"end hour before start", [](Form &f) { f.loadingEndHour = "12:29"; },
         "A hora final do carregamento não pode anteceder a hora inicial", Control::LoadingEndHour},
        {"equal hours pass", [](Form &f) { f.loadingEndHour = "12:30"; }, "", Control::None},
        {"delivery date", [](Form &f) { f.deliveryDate.clear(); }, "Selecione a data final da entrega",
         Control::DeliveryDate},
        {"delivery before today", [](Form &f) { f.deliveryDate = "09/03/2030"; },
         "A data de entrega não pode ser inferior ao dia de hoje", Control::DeliveryDate},
        {"delivery before loading start",
         [](Form &f) { f.loadingStartDate = "11/03/2030"; f.loadingEndDate = "11/03/2030"; f.deliveryDate = "10/03/2030"; },
         "A data de entrega não pode anteceder a data inicial de carregamento", Control::DeliveryDate},
        {"delivery before loading end", [](Form &f) { f.deliveryDate = "11/03/2030"; },
         "A data de entrega não pode anteceder a data final de carregamento", Control::DeliveryDate},
        {"all on one day pass",
         [](Form &f) { f.loadingEndDate = "10/03/2030"; f.deliveryDate = "10/03/2030"; }, "", Control::None},
        {"delivery hour", [](Form &f) { f.deliveryHour.clear(); }, "Selecione a hora máxima para entrega",
         Control::DeliveryHour},
        {"tara", [](Form &f) { f.tara.clear(); }, "Informe a Tara do frete", Control::Tara},
        {"tara zero", [](Form &f) { f.tara = "0"; }, "A Tara do frete deve ser maior que zero", Control::Tara},
        {"price", [](Form &f) { f.price.clear(); }, "Informe o preço do frete", Control::Price},
        {"price zero", [](Form &f) { f.price = "R$ 0,00"; }, "O preço do frete deve ser maior que zero", Control::Price},
        {"receipt without invoice", [](Form &f) { f.receiptRequired = true; },
         "Informe o Número da Nota Fiscal", Control::ReceiptSwitch},
        {"receipt with invoice", [](Form &f) { f.receiptRequired = true; f.invoiceNumber = "NF-9"; }, "", Control::None},
        {"invoice not needed without receipt", [](Form &f) { f.invoiceNumber.clear(); }, "", Control::None},
    };
    // Every case starts from a fresh valid form, so one case's changes never leak into the next.
    for (const Case &c : cases) {
        Form f = validForm();
        c.change(f);
        // kToday is passed as today's date, which keeps the date rules the same on every run.
        const auto failure = new_freight::firstFailure(f, kToday);
        // An empty expected text means the form must pass; the message prints whatever failure
        // text turned up, so an unexpected failure explains itself.
        if (QString::fromUtf8(c.text).isEmpty()) {
            EXPECT_FALSE(failure.has_value()) << c.what << ": " << (failure ? failure->text.toStdString() : "");
            continue;
        }
        // ASSERT stops the whole test, not just this case, so that failure-> below is never read
        // from an empty optional.
        ASSERT_TRUE(failure.has_value()) << c.what;
        EXPECT_EQ(failure->text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(failure->focus, c.focus) << c.what;
    }
}

// moneyFromText returns 0 for empty or unreadable text. moneyText always writes two decimals.
// decimalText keeps at least one decimal digit (1500 gives "1500.0"). coordinateFromText takes
// either a comma or a dot as the decimal point but rejects a thousands separator, giving no value.
TEST(NewFreightFormRules, MoneyTextReadsAndWritesTheBrazilianWay) {
    const std::pair<const char *, double> reads[] = {
        {"R$ 1.000,56", 1000.56}, {"R$ 12.500,00", 12500}, {"R$ 0,05", 0.05}, {"", 0}, {"abc", 0}, {"R$ ,", 0}};
    for (const auto &[text, value] : reads) EXPECT_DOUBLE_EQ(new_freight::moneyFromText(text), value) << text;
    EXPECT_EQ(new_freight::moneyText(1000.5), "R$ 1.000,50");
    EXPECT_EQ(new_freight::moneyText(1000.56), "R$ 1.000,56");
    EXPECT_EQ(new_freight::decimalText(1500), "1500.0");
    EXPECT_EQ(new_freight::decimalText(-23.5629), "-23.5629");
    EXPECT_FALSE(new_freight::coordinateFromText("norte").has_value());
    EXPECT_EQ(new_freight::coordinateFromText("-23,5629"), std::optional<double>(-23.5629)) << "a comma is a decimal point";
    EXPECT_EQ(new_freight::coordinateFromText("-23.5629"), std::optional<double>(-23.5629));
    EXPECT_FALSE(new_freight::coordinateFromText("1.234,5").has_value());
    // taraText rounds to the nearest whole kilogram, so 27250.6 is shown as "27251".
    const std::pair<double, const char *> taras[] = {{27250, "27250"}, {27250.6, "27251"}, {1500, "1500"}};
    for (const auto &[kg, text] : taras) EXPECT_EQ(new_freight::taraText(kg), text) << kg;
}

// freightFromForm takes the form, a base record, an edit flag, the company, a road distance in
// metres, the destination coordinates and the time to stamp.
TEST(NewFreightFormRules, TheSavedRecordKeepsHoursOnTheDayClockAndTheRightHistory) {
    const CompanyModel company = models_fixtures::sampleCompany();
    const QDateTime now(QDate(2030, 3, 10), QTime(9, 15));
    Form form = validForm();
    form.receiptRequired = true;
    form.invoiceNumber = "NF-77";
    // false means create: built on FreightModel::create(), the record leaves id and protocolo
    // empty. The dialog test below shows a 10-character protocol once it is saved.
    const FreightModel created = new_freight::freightFromForm(form, FreightModel::create(), false, company, 408000,
                                                              -23.5629, -46.6544, now);
    EXPECT_EQ(created.id, "");
    EXPECT_EQ(created.protocolo, "");
    EXPECT_EQ(created.idEmpresa, company.id);
    // The loading date fields join each date with its hour: 10/03 with 12:30, and 12/03 with
    // 13:00.
    EXPECT_EQ(created.dataInicioCarregamento, QDateTime(QDate(2030, 3, 10), QTime(12, 30)));
    EXPECT_EQ(created.dataTerminoCarregamento, QDateTime(QDate(2030, 3, 12), QTime(13, 0)));
    // The hour fields keep only the time of day, placed on 1 January 1970.
    EXPECT_EQ(created.horaInicioCarregamento, QDateTime(QDate(1970, 1, 1), QTime(12, 30)));
    EXPECT_EQ(created.horaTerminoCarregamento, QDateTime(QDate(1970, 1, 1), QTime(13, 0)));
    EXPECT_EQ(created.prazoMaximoDeEntrega, QDateTime(QDate(2030, 3, 12), QTime(18, 0)));
    EXPECT_EQ(created.enderecoPartida, form.warehouse.endereco);
    // The CEP is stored with its mask as typed, the Número text is parsed to the integer 1000, and
    // no IBGE code is set.
    EXPECT_EQ(created.enderecoDestino.cep, "01.310-100") << "as typed, with its mask";
    EXPECT_EQ(created.enderecoDestino.numero, 1000);
    EXPECT_FALSE(created.enderecoDestino.ibge.has_value());
    EXPECT_DOUBLE_EQ(created.precoFrete, 1000.56);
    EXPECT_DOUBLE_EQ(created.tara, 1500);
    EXPECT_DOUBLE_EQ(created.distanciaColetaEntrega, 408000);
    EXPECT_EQ(created.numeroNotaFiscal, "NF-77");
    EXPECT_EQ(created.logoEmpresa, company.logoEmpresa);
    // A new record starts with only "publicado" set, stamped with now; the other three stages stay
    // false.
    EXPECT_TRUE(created.statusFrete.publicado.situacao);
    EXPECT_EQ(created.statusFrete.publicado.modificadoEm, now);
    for (const auto *item : {&created.statusFrete.vinculado, &created.statusFrete.finalizado,
                             &created.statusFrete.entregaRealizada})
        EXPECT_FALSE(item->situacao);

    // The stored weight 27250.6 is shown as "27251". Writing the form's text back must not replace
    // the stored weight with the rounded number.
    FreightModel stored = models_fixtures::sampleFreight();
    stored.tara = 27250.6;
    form.tara = new_freight::taraText(stored.tara);
    // true means edit. The distance and coordinates given here are placeholders, since only the
    // weight, id, protocol and status of this record are checked.
    FreightModel edited = new_freight::freightFromForm(form, stored, true, company, 1, 0, 0, now);
    EXPECT_DOUBLE_EQ(edited.tara, 27250.6) << "an untouched Tara keeps the stored weight";
    // A weight the user actually changed is taken as typed.
    form.tara = "27300";
    EXPECT_DOUBLE_EQ(new_freight::freightFromForm(form, stored, true, company, 1, 0, 0, now).tara, 27300);
    EXPECT_EQ(edited.id, stored.id);
    EXPECT_EQ(edited.protocolo, stored.protocolo);
    // Editing keeps the stored id, protocol and whole status history rather than resetting it the
    // way a create does.
    EXPECT_EQ(edited.statusFrete, stored.statusFrete) << "the stored history stays unchanged";
}

// Each test starts signed in with a seeded company whose protocol list is empty, so a new protocol
// appearing there can be detected. The company is loaded into HomeController before anything else.
// The freight controller gets an in-memory key-value store, and the white 1366x900 window gives
// the snapshots a plain background.
class NewFreightDialogTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        CompanyModel company = models_fixtures::sampleCompany();
        company.protocolosFretes = {};
        seedDocument("empresas/" + kCompanyId, company.toMap());
        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        // Waiting here makes sure currentCompany() is filled in before any dialog opens or saves.
        runTask(home->getCompanyData(kCompanyId));
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        window = std::make_unique<QWidget>();
        window->resize(1366, 900);
        window->setObjectName("testWindow");
        window->setStyleSheet("#testWindow { background: white; }");
        window->show();
    }
    // Resets run in reverse order of construction, window first, so the widgets shown in it go
    // before the controllers they were given and before the base sandbox teardown.
    void TearDown() override {
        window.reset();
        freights.reset();
        warehouses.reset();
        home.reset();
        HomeSandboxTest::TearDown();
    }
    // Warehouses live under the company's document, in its "galpoes" subcollection.
    void seedWarehouse(const WarehouseModel &w) { seedDocument("empresas/" + kCompanyId + "/galpoes/" + w.id, w.toMap()); }
    // closed is reset before each open, so it reflects only this dialog's close callback. The
    // clock in the last argument returns kToday, which makes the dialog's date rules match the
    // rule test above.
    NewFreightDialog *open(const FreightModel &freight = FreightModel::create()) {
        closed = false;
        dialog = NewFreightDialog::open(window.get(), freight, false, [this] { closed = true; },
                                        workspaceOf({home, freights, warehouses}), {[] { return kToday; }, {}});
        // Lets the dialog lay out and start its first requests before the test touches it.
        QCoreApplication::processEvents();
        return dialog;
    }
    // Sets each control's text field directly rather than typing into it.
    void fill(std::initializer_list<std::pair<Control, const char *>> values) {
        for (const auto &[c, text] : values) dialog->text(c)->setText(QString::fromUtf8(text));
    }
    // The shared filler leaves Logradouro as "Avenida Paulista" and the price as "R$ 2.500,00",
    // which the checks below rely on.
    void fillValid() { fillValidFreight(dialog); }
    // Keeps only the freights belonging to the seeded company, read from the sandbox's "fretes"
    // collection.
    QList<Document> companyFreights() {
        QList<Document> out;
        for (const Document &d : list("fretes"))
            if (d["id_empresa"].toString() == kCompanyId) out.append(d);
        return out;
    }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<WarehouseController> warehouses;
    std::shared_ptr<FreightController> freights;
    std::unique_ptr<QWidget> window;
    // Not owned by the fixture; each open() replaces it.
    NewFreightDialog *dialog = nullptr;
    bool closed = false;
};

TEST_F(NewFreightDialogTest, WithoutWarehousesOnlyTheRegisterButtonShowsAndSavingAsksForOne) {
    open();
    EXPECT_FALSE(dialog->isEditMode());
    EXPECT_EQ(dialog->confirmButton()->inputs().label, "Publicar Frete");
    // Waits until the dialog has actually asked for warehouses, so the Register row reflects an
    // empty answer and not a list that has not loaded yet.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return requestsTo("firestore.list") + requestsTo("firestore.listen") > 0; }));
    EXPECT_EQ(dialog->warehouseRow(), NewFreightDialog::WarehouseRow::Register);
    EXPECT_EQ(dialog->warehouseButton()->inputs().label, "Cadastrar Galpão");
    // The invoice field stays hidden while no receipt is required.
    EXPECT_FALSE(dialog->field(Control::InvoiceNumber)->isVisible());
    testing_support::saveSnapshot(window.get(), "new_freight_dialog_empty");

    // Saving with no warehouse reaches the first rule and shows its message as a toast.
    runTask(dialog->save());
    EXPECT_EQ(toastText(window.get()), "Selecione um Galpão de partida");

    // The register button opens the warehouse form in an overlay layer, which is found by scanning
    // every layer of the window.
    QTest::mouseClick(dialog->warehouseButton(), Qt::LeftButton);
    bool warehouseForm = false;
    for (const auto &layer : design::OverlayHost::of(window.get())->layers())
        warehouseForm |= qobject_cast<NewWarehouseDialog *>(layer.content()) != nullptr;
    EXPECT_TRUE(warehouseForm);
}

TEST_F(NewFreightDialogTest, PublishesAFreightFromTheFormAndTwiceMakesTwoProtocols) {
    seedWarehouse(warehouseAt("g-2", "zona Norte"));
    seedWarehouse(warehouseAt("g-1", "Central"));
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
    // The names come out in this order even though "zona Norte" was seeded first.
    EXPECT_EQ(dialog->warehouseNames(), (QStringList{"Central", "zona Norte"}));
    dialog->chooseWarehouse("Central");
    EXPECT_EQ(dialog->selectedWarehouse().id, "g-1");

    // The postal-code lookup fills the address and leaves the number alone.
    fill({{Control::Cep, "01.310-100"}, {Control::Numero, "77"}});
    // The lookup fills the street, city, state and coordinates from the sandbox's postal data,
    // leaves Número alone and moves focus to Logradouro.
    runTask(dialog->searchPostCode());
    EXPECT_EQ(dialog->text(Control::Logradouro)->text(), "Avenida Paulista");
    EXPECT_EQ(dialog->text(Control::Cidade)->text(), "São Paulo");
    EXPECT_EQ(dialog->text(Control::Uf)->text(), "SP");
    EXPECT_EQ(dialog->text(Control::Latitude)->text(), "-23.5629");
    EXPECT_EQ(dialog->text(Control::Numero)->text(), "77");
    EXPECT_TRUE(waitUntil([&] { return dialog->hasFocus(Control::Logradouro); }));

    fillValid();
    // Clicking the switch makes a receipt required; the invoice field must appear without any
    // other event.
    QTest::mouseClick(dialog->receiptSwitch()->switchButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->receiptSwitch()->value());
    EXPECT_TRUE(dialog->field(Control::InvoiceNumber)->isVisible()) << "the switch shows the invoice field at once";
    fill({{Control::InvoiceNumber, "NF-55"}});
    testing_support::saveSnapshot(window.get(), "new_freight_dialog_filled");

    runTask(dialog->save());
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "Frete cadastrado com sucesso.");
    QList<Document> stored = companyFreights();
    ASSERT_EQ(stored.size(), 1);
    const FreightModel first = FreightModel::fromDocument(stored.first());
    EXPECT_EQ(first.nomeGalpaoPartida, "Central");
    EXPECT_EQ(first.idGalpaoPartida, "g-1");
    // The distance comes from the sandbox's directions route, not from the straight-line distance
    // between the coordinates.
    EXPECT_GT(first.distanciaColetaEntrega, 300000) << "the road distance from the sandbox's directions";
    EXPECT_DOUBLE_EQ(first.precoFrete, 2500);
    EXPECT_EQ(first.numeroNotaFiscal, "NF-55");
    EXPECT_TRUE(first.comprovanteObrigatorio);
    // The hour is compared in local time, because the stored value's day part is the 1970 date.
    EXPECT_EQ(first.horaInicioCarregamento.toLocalTime().time(), QTime(12, 30));
    EXPECT_TRUE(first.statusFrete.publicado.situacao);
    EXPECT_FALSE(first.statusFrete.vinculado.situacao);
    EXPECT_EQ(first.protocolo.size(), 10);
    // The company was seeded with no protocols, so finding this one shows that saving added it to
    // the company record.
    EXPECT_TRUE(waitUntil([&] { return home->currentCompany().protocolosFretes.contains(first.protocolo); }))
        << "the workspace search offers the new protocol";

    // A second publish from a freshly opened dialog must create a second record with a different
    // protocol.
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
    dialog->chooseWarehouse("Central");
    fillValid();
    runTask(dialog->save());
    stored = companyFreights();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored[0]["protocolo"].toString(), stored[1]["protocolo"].toString());
}

TEST_F(NewFreightDialogTest, ACreateThatFailsKeepsTheFormForASecondTry) {
    seedWarehouse(warehouseAt("g-1", "Central"));
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
    dialog->chooseWarehouse("Central");
    fillValid();
    // The company record is gone: the repository answers with a text.
    runTask(db->document("empresas/" + kCompanyId).remove());
    runTask(dialog->save());
    EXPECT_FALSE(closed);
    EXPECT_EQ(toastText(window.get()), "Erro ao cadastrar frete!\nO registro não foi encontrado. Ele pode ter sido excluído.")
        << "Portuguese, never the service's own text";
    EXPECT_EQ(dialog->text(Control::Logradouro)->text(), "Avenida Paulista");
    EXPECT_EQ(dialog->text(Control::Price)->text(), "R$ 2.500,00");
    // Nothing is written, the typed values survive, and the confirm button comes back so the user
    // can try again.
    EXPECT_TRUE(companyFreights().isEmpty());
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    // The road distance fails: said so, nothing saved with a distance of 0.
    seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
    // A server error on the directions route makes the distance unknown, and the save must stop
    // rather than store a distance of 0. The fault is cleared at once so later calls behave
    // normally.
    sandbox().injectFault(sandbox::Fault{.route = "maps.directions", .status = 500});
    runTask(dialog->save());
    sandbox().clearFaults();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(toastText(window.get()).startsWith("Não foi possível calcular a distância até o local de entrega.")) << toastText(window.get()).toStdString();
    EXPECT_TRUE(companyFreights().isEmpty());
    EXPECT_EQ(dialog->text(Control::Price)->text(), "R$ 2.500,00");
}

// The commit is held back for 300 ms, so the first click's save is still running when the second
// press arrives.
TEST_F(NewFreightDialogTest, PressingPublishTwiceWhileTheWriteIsSlowPublishesOnce) {
    seedWarehouse(warehouseAt("g-1", "Central"));
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
    dialog->chooseWarehouse("Central");
    fillValid();
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .delayMs = 300});
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // While the save runs, the confirm button is disabled and a loading layer sits over the
    // window.
    ASSERT_TRUE(waitUntil([&] { return dialog->isSaving(); }));
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    bool loadingShown = false;
    for (const auto &layer : design::OverlayHost::of(window.get())->layers())
        loadingShown |= qobject_cast<design::LoadingDialog *>(layer.content()) != nullptr;
    EXPECT_TRUE(loadingShown) << "\"Salvando...\" while the save runs";
    // Called without waiting for it; the dialog must ignore it while the first save is in flight.
    dialog->save(); // a second press, as a double click would make it
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    sandbox().clearFaults();
    EXPECT_EQ(companyFreights().size(), 1);
    EXPECT_EQ(toastText(window.get()), "Frete cadastrado com sucesso.");
}

TEST_F(NewFreightDialogTest, APublishWhoseAnswerWasLostIsNotDoubledByTheSecondPress) {
    seedWarehouse(warehouseAt("g-1", "Central"));
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
    dialog->chooseWarehouse("Central");
    fillValid();
    // The commit is applied in the sandbox but its reply never reaches the client, so the dialog
    // sees an error while the record already exists.
    loseNextAnswer(QStringLiteral("firestore.commit"));
    runTask(dialog->save());
    answersArriveAgain();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(toastText(window.get()).startsWith("Erro ao cadastrar frete!")) << toastText(window.get()).toStdString();
    ASSERT_EQ(companyFreights().size(), 1) << "the write went through";

    // Pressing again must end in success without adding a second record; exactly one document is
    // expected afterwards.
    runTask(dialog->save()); // pressed again, as the toast invites
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "Frete cadastrado com sucesso.");
    EXPECT_EQ(companyFreights().size(), 1);
}

// The seeded freight's values differ from the filler's, so each one shown in the form can only
// have come from the stored record.
TEST_F(NewFreightDialogTest, EditModeFillsTheFormKeepsAPickedWarehouseAndUpdatesTheFreight) {
    seedWarehouse(warehouseAt("g-1", "Central"));
    seedWarehouse(warehouseAt("g-2", "Norte", -23.5503, -46.6339));
    FreightModel stored = models_fixtures::sampleFreight();
    stored.idEmpresa = kCompanyId;
    stored.nomeGalpaoPartida = "Norte";
    stored.idGalpaoPartida = "g-2";
    stored.precoFrete = 1000.56;
    stored.tara = 1500;
    stored.tipoCarga = "Neogranel";
    stored.comprovanteObrigatorio = true;
    stored.statusFrete.vinculado.situacao = false;
    stored.dataInicioCarregamento = QDateTime(QDate(2030, 3, 11), QTime(8, 0));
    stored.dataTerminoCarregamento = QDateTime(QDate(2030, 3, 12), QTime(17, 0));
    stored.horaInicioCarregamento = QDateTime(QDate(1970, 1, 1), QTime(8, 0));
    stored.horaTerminoCarregamento = QDateTime(QDate(1970, 1, 1), QTime(17, 0));
    stored.prazoMaximoDeEntrega = QDateTime(QDate(2030, 3, 20), QTime(18, 0));
    seedDocument("fretes/" + stored.id, stored.toMap());

    // Passing a stored freight opens the dialog in edit mode.
    open(stored);
    EXPECT_TRUE(dialog->isEditMode());
    EXPECT_EQ(dialog->confirmButton()->inputs().label, "Atualizar frete");
    EXPECT_EQ(dialog->text(Control::Price)->text(), "R$ 1.000,56");
    // The weight is shown with taraText, and the price with moneyText.
    EXPECT_EQ(dialog->text(Control::Tara)->text(), "1500");
    // Editing the weight changes the digits typed, never multiplies them.
    dialog->field(Control::Tara)->setFocus();
    QLineEdit *tara = dialog->field(Control::Tara)->findChild<QLineEdit *>();
    ASSERT_TRUE(tara);
    tara->end(false);
    QTest::keyClick(tara, Qt::Key_Backspace);
    QTest::keyClicks(tara, "9");
    EXPECT_EQ(dialog->text(Control::Tara)->text(), "1509");
    // Puts back the stored weight so the later save does not change it.
    dialog->text(Control::Tara)->setText("1500");
    EXPECT_EQ(dialog->text(Control::LoadingStartDate)->text(), "11/03/2030");
    EXPECT_EQ(dialog->text(Control::LoadingEndHour)->text(), "17:00");
    EXPECT_EQ(dialog->text(Control::DeliveryHour)->text(), "18:00");
    // The invoice number comes from the sample freight.
    EXPECT_EQ(dialog->text(Control::InvoiceNumber)->text(), "NF-123");
    EXPECT_TRUE(dialog->receiptSwitch()->value());
    // The stored choices are in force and shown.
    EXPECT_EQ(dialog->form().cargoType, "Neogranel");
    EXPECT_EQ(dialog->cargoTypeDropdown()->choiceBox()->displayText(), "Neogranel");
    EXPECT_EQ(dialog->truckBodyDropdown()->choiceBox()->displayText(), stored.tipoCarroceria);
    EXPECT_EQ(dialog->packingDropdown()->choiceBox()->displayText(), stored.detalhesCarga);
    // The warehouse list loads after the dialog opens, so the stored warehouse "g-2" is selected
    // only once it arrives.
    ASSERT_TRUE(waitUntil([&] { return dialog->selectedWarehouse().id == "g-2"; }));
    ASSERT_NE(dialog->warehouseDropdown(), nullptr);
    EXPECT_EQ(dialog->warehouseDropdown()->choiceBox()->displayText(), "Norte");
    testing_support::saveSnapshot(window.get(), "new_freight_dialog_edit");

    // A warehouse added while the dialog is open reaches it through the live warehouse row. The
    // row is rebuilt with three names, but the user's pick, "Central", stays selected and shown.
    dialog->chooseWarehouse("Central");
    // A warehouse added elsewhere rebuilds the row; the pick stays, and shows.
    seedWarehouse(warehouseAt("g-3", "Sul"));
    ASSERT_TRUE(waitUntil([&] { return dialog->warehouseNames().size() == 3; }));
    EXPECT_EQ(dialog->selectedWarehouse().id, "g-1");
    EXPECT_EQ(dialog->warehouseDropdown()->choiceBox()->displayText(), "Central");

    fill({{Control::Price, "R$ 3.000,00"}});
    // An update that fails is told in Portuguese and keeps the form.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = 503});
    runTask(dialog->save());
    sandbox().clearFaults();
    EXPECT_FALSE(closed);
    EXPECT_EQ(toastText(window.get()),
              "Erro ao atualizar frete!\nO servidor está ocupado ou indisponível no momento. Tente novamente.");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->text(Control::Price)->text(), "R$ 3.000,00");
    EXPECT_DOUBLE_EQ(FreightModel::fromDocument(read("fretes/" + stored.id)).precoFrete, 1000.56);

    // The retry saves the new price and warehouse but keeps the stored protocol and publish
    // status.
    runTask(dialog->save());
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "Frete modificado com sucesso.");
    const FreightModel after = FreightModel::fromDocument(read("fretes/" + stored.id));
    EXPECT_DOUBLE_EQ(after.precoFrete, 3000);
    EXPECT_EQ(after.idGalpaoPartida, "g-1");
    EXPECT_EQ(after.protocolo, stored.protocolo);
    EXPECT_EQ(after.statusFrete.publicado.situacao, stored.statusFrete.publicado.situacao);
}

// An empty CEP is looked up as nothing found too: this form has no check of
// its own before the lookup, unlike the warehouse form's "Digite um CEP válido.".
TEST_F(NewFreightDialogTest, AnUnknownOrEmptyPostCodeSaysSoAndChangesNothing) {
    // Any toast left from the previous pass is dismissed first, so toastText reads this pass's
    // message. Each pass closes its dialog layer at the end, so the next open() starts clean.
    for (const char *cep : {"99.999-999", ""}) {
        SCOPED_TRACE(cep);
        if (auto *shown = design::OverlayHost::of(window.get())->currentToast()) shown->dismissNow();
        open();
        fill({{Control::Cep, cep}, {Control::Logradouro, "digitado"}});
        runTask(dialog->searchPostCode());
        EXPECT_EQ(toastText(window.get()), "CEP não encontrado ou inexistente");
        // A failed lookup must leave the street the user already typed.
        EXPECT_EQ(dialog->text(Control::Logradouro)->text(), "digitado");
        design::LayerHandle::containing(dialog).close();
        QCoreApplication::processEvents();
    }
}

TEST_F(NewFreightDialogTest, TheSuggestedPriceIsWrittenAsMoney) {
    open();
    // A suggested price arrives as a number and is written into the price field as money text.
    dialog->takeSuggestedPrice(1000.5);
    EXPECT_EQ(dialog->text(Control::Price)->text(), "R$ 1.000,50");
}

TEST_F(NewFreightDialogTest, FitsSmallWindowsWithItsButtonsInSight) {
    // At each size the dialog must fit inside the window with its buttons visible, which
    // layerFitProblem reports as an empty string. The dialog is closed before the next size is
    // tried.
    for (const QSize size : {QSize(1015, 700), QSize(1366, 768), QSize(1920, 1080)}) {
        window->resize(size);
        open();
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_support::layerFitProblem(dialog), QString()) << size.width() << "x" << size.height();
        testing_support::saveSnapshot(window.get(), QStringLiteral("new_freight_%1x%2").arg(size.width()).arg(size.height()));
        design::LayerHandle::containing(dialog).close();
        QCoreApplication::processEvents();
    }
}

} // namespace
