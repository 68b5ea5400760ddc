// The warehouses section and the warehouse form, offscreen, against the
// sandbox: the live list, the tabs, the postal-code lookup, validation and saving.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/warehouse_card.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "filled_forms.h"
#include "sample_company_fixture.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace home_testing;
using F = NewWarehouseDialog::Field;

namespace {

// Builds an unsaved warehouse whose address carries the given postal code, city and state. Every
// one shares the same coordinates and the complement "Doca 3", which the edit test reads back.
WarehouseModel stored(const QString &name, const char *cep, const char *city, const char *uf) {
    WarehouseModel w = WarehouseModel::newInstance();
    w.nome = name;
    w.endereco = models_fixtures::sampleAddress(cep, city, -25.4284, -49.2733);
    w.endereco.uf = uf;
    w.endereco.complemento = "Doca 3";
    return w;
}

// Fixture for the warehouse page and form: a controller over the sample company's repository and a
// 1366×768 window. The window is shown and activated only when a page or form is opened, so every
// focus check runs in an active window.
class WarehousePagesTest : public SampleCompanyTest {
protected:
    void SetUp() override {
        SampleCompanyTest::SetUp();
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        window->setStyleSheet("background: white;");
    }
    void TearDown() override {
        window.reset();
        warehouses.reset();
        SampleCompanyTest::TearDown();
    }

    // Every warehouse document of the sample company sits under this collection; both seeding and
    // the "nothing written" checks use it.
    QString warehousesPath() { return "empresas/" + kCompanyId + "/galpoes"; }
    void seedWarehouse(const QString &id, const WarehouseModel &w) { seedDocument(warehousesPath() + "/" + id, w.toMap()); }

    // Places the page in a margined layout that fills the window and waits for activation; page is
    // kept so that cardNames() can read its cards.
    WarehousesPage *openPage() {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(60, 50, 60, 30);
        page = new WarehousesPage(workspaceOf({.home = home, .warehouses = warehouses}), window.get());
        layout->addWidget(page);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return page;
    }
    // Opens the form as an overlay layer, with the company id supplied by a function returning the
    // fixture's id. A new instance opens it for creating; the edit test passes a model with an id
    // set and gets the "Atualizar" button.
    NewWarehouseDialog *openForm(const WarehouseModel &w = WarehouseModel::newInstance()) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto *dialog = NewWarehouseDialog::open(window.get(), w, {},
                                                {warehouses, [] { return kCompanyId; }});
        // processEvents lets the new layer be laid out before the test acts on it.
        QCoreApplication::processEvents();
        return dialog;
    }
    // Returns the first overlay layer whose content is a T, or nullptr, so tests can tell when a
    // dialog opens or closes.
    template <class T>
    T *layerOf() {
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<T *>(layer.content())) return d;
        return nullptr;
    }
    // Focus is read from the field's editor widget, not from the field container.
    static bool focused(NewWarehouseDialog *d, F f) { return d->field(f)->editor()->hasFocus(); }
    // Sets each field's text directly instead of typing it, so no key handling, such as the Enter
    // lookup, runs.
    void fill(NewWarehouseDialog *d, std::initializer_list<std::pair<F, const char *>> values) {
        for (const auto &[f, text] : values) d->text(f)->setText(QString::fromUtf8(text));
    }
    // fillValidWarehouse fills every field with valid values; the tests rely on its nickname
    // "Galpão Central", street "Rua XV de Novembro", number 1500 and longitude -49.2733.
    void fillAll(NewWarehouseDialog *d) { fillValidWarehouse(d); }
    // Names in the order the page holds its cards.
    QStringList cardNames() {
        QStringList names;
        for (auto *card : page->cards()) names.append(card->nameLabel()->text());
        return names;
    }

    std::shared_ptr<WarehouseController> warehouses;
    std::unique_ptr<QWidget> window;
    WarehousesPage *page = nullptr;
};

} // namespace

// With no warehouse documents the page shows the empty state, and the first empty answer from the
// database must not switch it to the list.
TEST_F(WarehousePagesTest, ACompanyWithoutWarehousesSeesTheEmptyStateAndItsButtonOpensTheForm) {
    openPage();
    EXPECT_EQ(page->view(), WarehousesPage::View::Empty);
    EXPECT_EQ(page->emptyStateText(),
              "Você não possui nenhum Galpão cadastrado!\nCadastre um clicando no botão abaixo.");
    EXPECT_EQ(page->emptyStateButton()->inputs().label, "Cadastrar Galpão");
    EXPECT_EQ(page->listTab()->text(), "Meus Galpões");
    EXPECT_EQ(page->selectedTab(), 0);
    // Either a one-off list request or a live listen request counts as the page having asked for
    // warehouses.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return requestsTo("firestore.list") + requestsTo("firestore.listen") > 0; }));
    EXPECT_EQ(page->view(), WarehousesPage::View::Empty) << "the first, empty list keeps the empty state";
    testing_support::saveSnapshot(window.get(), "warehouses_page_empty");

    QTest::mouseClick(page->listTab(), Qt::LeftButton);
    EXPECT_EQ(design::OverlayHost::of(window.get())->layerCount(), 0) << "tapping \"Meus Galpões\" does nothing";

    // Opening the form selects the second tab; closing it, here by cancelling, selects "Meus
    // Galpões" again.
    QTest::mouseClick(page->emptyStateButton(), Qt::LeftButton);
    auto *form = layerOf<NewWarehouseDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isEditMode());
    EXPECT_EQ(form->saveButton()->inputs().label, "Cadastrar");
    EXPECT_EQ(page->selectedTab(), 1);
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return layerOf<NewWarehouseDialog>() == nullptr; }));
    EXPECT_EQ(page->selectedTab(), 0) << "closing the form selects \"Meus Galpões\" again";

    QTest::mouseClick(page->createTab(), Qt::LeftButton);
    ASSERT_NE(layerOf<NewWarehouseDialog>(), nullptr) << "the tab title opens the same form";
    EXPECT_EQ(page->selectedTab(), 1);
}

// The page follows the collection live. Cards come in the order of the seeded ids g-1 and g-2, not
// in name order, which would put "CD Paulista" first.
TEST_F(WarehousePagesTest, TheListShowsACardPerWarehouseAndFollowsTheDatabase) {
    seedWarehouse("g-1", stored("Galpão Central CIC", "81.460-000", "Curitiba", "PR"));
    seedWarehouse("g-2", stored("CD Paulista", "01.310-100", "São Paulo", "SP"));
    openPage();
    ASSERT_TRUE(waitUntil([&] { return page->view() == WarehousesPage::View::List; }));
    EXPECT_EQ(cardNames(), (QStringList{"Galpão Central CIC", "CD Paulista"}));
    // The address line reads "city - UF", and the postal code keeps its mask behind "CEP: ".
    EXPECT_EQ(page->cards().first()->addressLabel()->text(), "Curitiba - PR");
    EXPECT_EQ(page->cards().first()->postCodeLabel()->text(), "CEP: 81.460-000");
    testing_support::saveSnapshot(window.get(), "warehouses_page_list");
    EXPECT_FALSE(page->lateNotice()->isVisible()) << "the stream is live";

    // A warehouse added elsewhere shows up without any refresh.
    runTask(warehouses->createWarehouse(kCompanyId, stored("Armazém Sul", "90.010-000", "Porto Alegre", "RS")));
    EXPECT_TRUE(waitUntil([&] { return page->cards().size() == 3; }));
    EXPECT_TRUE(cardNames().contains("Armazém Sul"));

    // The card is found by name because the test does not fix where the new warehouse's card
    // lands.
    design::WarehouseCard *central = nullptr;
    for (auto *card : page->cards())
        if (card->nameLabel()->text() == "Galpão Central CIC") central = card;
    ASSERT_NE(central, nullptr);
    // The QR dialog is opened for this card's own warehouse, so its id is g-1.
    central->qrCodeButton()->click();
    auto *qr = layerOf<WarehouseQrCodeDialog>();
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->warehouse().id, "g-1");
    testing_support::saveSnapshot(window.get(), "warehouses_page_qr_code");
    qr->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return layerOf<WarehouseQrCodeDialog>() == nullptr; }));

    // The same card's edit button opens the form in edit mode, filled from that warehouse, and
    // switches to the second tab.
    central->editButton()->click();
    auto *form = layerOf<NewWarehouseDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditMode());
    EXPECT_EQ(page->selectedTab(), 1);
    EXPECT_EQ(form->text(F::Apelido)->text(), "Galpão Central CIC");
    form->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return page->selectedTab() == 0; }));
}

// The Listen port points at a port with nothing behind it while the rest of the service stays
// reachable, so the page falls back to reading the list at an interval and shows the late notice.
TEST_F(WarehousePagesTest, WithTheStreamAwayTheListIsReadAtAnIntervalAndSaysItMayBeLate) {
    // Nobody answers on the Listen port, while the rest of the service does.
    const quint16 closed = testing_support::closedLocalPort();
    // The setting is changed before openPage(), so the page's first listen already uses the closed
    // port.
    platform::Settings s = platform::Settings::current();
    s.set(platform::keys::firestoreListenPort, QString::number(closed));
    platform::Settings::setCurrent(s);
    seedWarehouse("g-1", stored("Galpão Central CIC", "81.460-000", "Curitiba", "PR"));

    openPage();
    ASSERT_TRUE(waitUntil([&] { return page->view() == WarehousesPage::View::List; }));
    ASSERT_TRUE(waitUntil([&] { return page->lateNotice()->isVisible(); }));
    // The notice starts with the same heading as the error view and adds that the data may be
    // late.
    EXPECT_TRUE(page->lateNotice()->text().startsWith("Erro ao buscar Galpões.\n"));
    EXPECT_TRUE(page->lateNotice()->text().contains("podem estar atrasados")) << page->lateNotice()->text().toStdString();
    testing_support::saveSnapshot(window.get(), "warehouses_page_late");

    // Still following the database, a read at a time.
    runTask(warehouses->createWarehouse(kCompanyId, stored("Armazém Sul", "90.010-000", "Porto Alegre", "RS")));
    // The new warehouse arrives through a later periodic read, and the notice stays because the
    // stream never comes back.
    EXPECT_TRUE(waitUntil([&] { return page->cards().size() == 2; }));
    EXPECT_TRUE(page->lateNotice()->isVisible());
}

// A document without "endereco" cannot be read into a warehouse, and the page switches to the
// error view with text naming the missing key.
TEST_F(WarehousePagesTest, ABrokenWarehouseDocumentShowsTheErrorText) {
    ValueMap broken = stored("Quebrado", "80.010-000", "Curitiba", "PR").toMap();
    broken.remove("endereco");
    seedDocument(warehousesPath() + "/g-x", broken);
    openPage();
    ASSERT_TRUE(waitUntil([&] { return page->view() == WarehousesPage::View::Error; }));
    EXPECT_TRUE(page->errorText().startsWith("Erro ao buscar Galpões.\n")) << page->errorText().toStdString();
    EXPECT_TRUE(page->errorText().contains("endereco")) << page->errorText().toStdString();
}

// Opening with an existing id fills all ten fields, locks the nickname, and saving writes the
// changes back into the same document rather than a new one.
TEST_F(WarehousePagesTest, EditModeFillsTheFieldsKeepsTheNicknameAndUpdatesTheDocument) {
    WarehouseModel w = stored("Central", "80.010-000", "Curitiba", "PR");
    // A latitude of -25.0 must appear in the field as "-25.0", keeping its decimal.
    w.endereco.latitude = -25.0;
    seedWarehouse("g-1", w);
    w.id = "g-1";
    NewWarehouseDialog *form = openForm(w);
    testing_support::saveSnapshot(window.get(), "new_warehouse_dialog_edit");
    EXPECT_EQ(form->saveButton()->inputs().label, "Atualizar");
    // The expected texts follow the Field enum order: nickname, postal code, street, number,
    // complement, district, city, state, latitude, longitude. "Rua A", "12" and "Centro" come from
    // sampleAddress.
    const QStringList expected{"Central", "80.010-000", "Rua A", "12", "Doca 3", "Centro", "Curitiba", "PR", "-25.0",
                               "-49.2733"};
    for (int f = 0; f < NewWarehouseDialog::FieldCount; ++f)
        EXPECT_EQ(form->text(F(f))->text(), expected[f]) << f;

    // The nickname cannot change: typing does nothing and a tap leaves no field focused.
    QTest::mouseClick(form->field(F::Apelido)->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(form->field(F::Apelido)->lineEdit(), "X");
    EXPECT_EQ(form->text(F::Apelido)->text(), "Central");
    EXPECT_FALSE(focused(form, F::Apelido));

    form->text(F::Numero)->setText("77");
    form->text(F::Latitude)->setText("-25.5");
    // The toast wording is the same for an update as for a new warehouse, and the form closes.
    runTask(form->save());
    EXPECT_EQ(toastText(window.get()), "Galpão cadastrado com sucesso.");
    EXPECT_EQ(layerOf<NewWarehouseDialog>(), nullptr);
    // Reading the document back shows the number and latitude parsed from the edited texts: "77"
    // becomes 77 and "-25.5" becomes -25.5.
    const WarehouseModel updated = runTask(warehouses->getWarehouse(kCompanyId, "g-1"));
    EXPECT_EQ(updated.nome, "Central");
    EXPECT_EQ(updated.endereco.numero, 77);
    EXPECT_EQ(updated.endereco.latitude, -25.5);
    EXPECT_EQ(updated.endereco.cep, "80.010-000") << "the postal code as shown, with its mask";
    // The saved address has no ibge value.
    EXPECT_EQ(updated.endereco.ibge, std::nullopt);
}

// Saving stops at the first invalid field in Field order, shows its message and focuses that
// field; nothing is written until every check passes.
TEST_F(WarehousePagesTest, SavingChecksTheFieldsInOrderAndFocusesTheFirstThatFails) {
    NewWarehouseDialog *form = openForm();
    // A short wait here only: elsewhere a message must outlast a slow machine.
    form->setMessageClearDelayMs(50);
    // With every field empty, the nickname is the first to fail.
    runTask(form->save());
    EXPECT_EQ(form->message(), "Preencha o Apelido do galpão");
    EXPECT_TRUE(focused(form, F::Apelido));
    testing_support::saveSnapshot(window.get(), "new_warehouse_dialog_error");
    EXPECT_TRUE(waitUntil([&] { return form->message().isEmpty(); })) << "the line empties itself after the wait";
    // The delay goes back to the default so that later messages stay up for the rest of the test.
    form->setMessageClearDelayMs(NewWarehouseDialog::kMessageClearMs);
    EXPECT_EQ(form->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form->size(), QSize(800, 400));

    // Each case starts from a fully valid form and empties one field, so only that field can fail.
    // The cases follow Field order and leave out the nickname, already checked, and the
    // complement, which may be empty.
    const struct {
        F field;
        const char *message;
    } cases[] = {
        {F::Cep, "CEP inválido"},           {F::Logradouro, "Preencha o Logradouro"},
        {F::Numero, "Preencha o Número"},   {F::Bairro, "Preencha o Bairro"},
        {F::Cidade, "Preencha a Cidade"},   {F::Estado, "Preencha o Estado"},
        {F::Latitude, "Preencha a Latitude"}, {F::Longitude, "Preencha a Longitude"},
    };
    for (const auto &c : cases) {
        fillAll(form);
        form->text(c.field)->setText({});
        runTask(form->save());
        EXPECT_EQ(form->message(), QString::fromUtf8(c.message));
        EXPECT_TRUE(focused(form, c.field)) << c.message;
    }
    EXPECT_TRUE(list(warehousesPath()).isEmpty()) << "no failed check writes";

    // An empty complement and a district of spaces both pass, yet "-25,4" fails, so the latitude
    // parse accepts only a decimal point.
    fillAll(form);
    form->text(F::Complemento)->setText({});
    form->text(F::Bairro)->setText("  ");
    form->text(F::Latitude)->setText("-25,4");
    runTask(form->save());
    EXPECT_EQ(form->message(), "Latitude inválida") << "a comma is not a decimal point";
    EXPECT_TRUE(focused(form, F::Latitude));

    form->text(F::Latitude)->setText("-25.4284");
    runTask(form->save());
    EXPECT_EQ(toastText(window.get()), "Galpão cadastrado com sucesso.") << "an empty complement and a blank district pass";
    ASSERT_EQ(list(warehousesPath()).size(), 1);
    // The district is stored as typed, spaces included, not trimmed.
    const WarehouseModel saved = WarehouseModel::fromDocument(list(warehousesPath()).first());
    EXPECT_EQ(saved.nome, "Galpão Central");
    EXPECT_EQ(saved.endereco.numero, 1500);
    EXPECT_EQ(saved.endereco.bairro, "  ");
    EXPECT_EQ(saved.endereco.longitude, -49.2733);
}

TEST_F(WarehousePagesTest, ATakenNicknameIsRefusedAndTheFormKeepsWhatWasTyped) {
    seedWarehouse("g-1", stored("Galpão Central", "80.010-000", "Curitiba", "PR"));
    NewWarehouseDialog *form = openForm();
    fillAll(form);
    // The seeded warehouse already has the nickname that fillValidWarehouse types, so the save is
    // refused before anything is written.
    runTask(form->save());
    EXPECT_EQ(toastText(window.get()), "Apelido para Galpão já cadastrado. Selecione outro.");
    ASSERT_EQ(layerOf<NewWarehouseDialog>(), form) << "the form stays open";
    EXPECT_EQ(form->text(F::Logradouro)->text(), "Rua XV de Novembro");
    EXPECT_EQ(list(warehousesPath()).size(), 1);

    // With runQuery answering 503 the save cannot complete: the form shows its retry message,
    // stays open and reports no success.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.runQuery", .status = 503});
    form->text(F::Apelido)->setText("Galpão Novo");
    runTask(form->save());
    EXPECT_EQ(form->message(), "Não foi possível salvar o galpão. Tente novamente.") << "a failed write is not success";
    EXPECT_EQ(layerOf<NewWarehouseDialog>(), form);
}

// An empty code and an unknown code each leave a message and focus on the postal code. A known
// code fills street, district, city, state and coordinates, and keeps the typed number and
// complement.
TEST_F(WarehousePagesTest, ThePostCodeLookupFillsTheAddressOrSaysItFoundNothing) {
    NewWarehouseDialog *form = openForm();
    runTask(form->searchPostCode());
    EXPECT_EQ(form->message(), "Digite um CEP válido.");
    EXPECT_TRUE(focused(form, F::Cep));

    // The typed street and number check that a failed lookup touches nothing but the message and
    // focus.
    fill(form, {{F::Cep, "99.999-999"}, {F::Logradouro, "digitado"}, {F::Numero, "5"}});
    runTask(form->searchPostCode());
    EXPECT_EQ(form->message(), "CEP não encontrado ou inexistente.");
    EXPECT_TRUE(focused(form, F::Cep));
    EXPECT_EQ(form->text(F::Logradouro)->text(), "digitado") << "nothing else changes";

    fill(form, {{F::Cep, "01.310-100"}, {F::Complemento, "Sala 4"}});
    // Enter runs the same lookup as searchPostCode(), so the test waits for the city to change.
    QTest::keyClick(form->field(F::Cep)->lineEdit(), Qt::Key_Return);  // Enter in "CEP" looks it up
    ASSERT_TRUE(waitUntil([&] { return form->text(F::Cidade)->text() == "São Paulo"; }));
    EXPECT_EQ(form->text(F::Logradouro)->text(), "Avenida Paulista");
    EXPECT_EQ(form->text(F::Bairro)->text(), "Bela Vista");
    EXPECT_EQ(form->text(F::Estado)->text(), "SP");
    EXPECT_EQ(form->text(F::Latitude)->text(), "-23.5629");
    EXPECT_EQ(form->text(F::Longitude)->text(), "-46.6544");
    EXPECT_EQ(form->text(F::Cep)->text(), "01.310-100");
    EXPECT_EQ(form->text(F::Numero)->text(), "5");
    EXPECT_EQ(form->text(F::Complemento)->text(), "Sala 4");
    // Once the address is filled, focus moves on to the street field.
    EXPECT_TRUE(waitUntil([&] { return focused(form, F::Logradouro); }));
    testing_support::saveSnapshot(window.get(), "new_warehouse_dialog_lookup");
}

// Enter in each field moves focus to the next one in Field order. The postal code is the
// exception, because its Enter runs the lookup, and so is the longitude, which is the last field.
TEST_F(WarehousePagesTest, EnterMovesThroughTheFieldsInOrder) {
    NewWarehouseDialog *form = openForm();
    form->focus(F::Apelido)->requestFocus();
    QTest::keyClick(form->field(F::Apelido)->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(focused(form, F::Cep));
    // The loop starts at Logradouro because Enter in the postal code looks the code up, and it
    // stops before Longitude, whose Enter is checked after the loop.
    for (int f = F::Logradouro; f < F::Longitude; ++f) {
        form->focus(F(f))->requestFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(focused(form, F(f + 1))) << f;
    }
    // After the loop, focus is in Longitude.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(focused(form, F::Longitude)) << "Enter in \"Longitude\" does nothing";
}
