// Names written by other programs are text, never markup: on every screen
// that shows a driver's or the company's name, a name made of tags is shown
// as typed (no style, no picture read from disk).

#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "messages_dialog_fixture.h"
#include "platform/desktop/key_value_store.h"

#include <QLabel>
#include <functional>

using namespace home_testing;

namespace {

// Runs once for each name given in the instantiation below, over the window and dialog host of
// WorkspaceDialogsTest.
class HostileTextTest : public WorkspaceDialogsTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The parameter is read as UTF-8, so the name searched for on screen is exactly the text that
    // was seeded.
    QString hostile() const { return QString::fromUtf8(GetParam()); }

    // Puts the name into the company's razaoSocial, the driver's nome and the freight's
    // nomeMotoristaResponsavel. The driver is also listed among the freight's interested drivers,
    // and the controllers are made over the test's refs.
    void seedHostileWorld() {
        CompanyModel company = models_fixtures::sampleCompany();
        company.razaoSocial = hostile();
        seedWorkspace(company);
        ValueMap driver = driverNamed(hostile());
        // The maps come out as copies, so each level is changed and put back from the inside out.
        // Setting situacao in `approved` alone would leave the stored driver unapproved.
        ValueMap status = driver["status"].toMap();
        ValueMap approved = status["aprovado"].toMap();
        approved.insert("situacao", true);
        status.insert("aprovado", approved);
        driver.insert("status", status);
        seedDocument("motoristas/" + kDriverId, driver);
        FreightModel freight = freightOf(kCompanyId, kDriverId, models_fixtures::at(2024, 5, 2));
        freight.id = QStringLiteral("frete-1");
        freight.nomeMotoristaResponsavel = hostile();
        freight.motoristasInteressados = {kDriverId};
        seedDocument("fretes/frete-1", freight.toMap());
        // The freight controller keeps its local values in an in-memory key-value store.
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*refs));
        complaints = std::make_shared<ComplaintsController>(std::make_shared<ComplaintsRepository>(*refs));
    }

    // Each text widget carrying the name shows it as it is, and one does.
    bool shownLiterally() {
        // Lets pending updates land before the widgets are searched.
        settle();
        int shown = 0;
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->text().contains(hostile())) continue;
            // A QLabel that shows the name has to be plain text. ElidedLabel and WrappedText are
            // counted without this check, and the result is true only if some widget shows the
            // name.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            ++shown;
        }
        for (auto *label : window->findChildren<design::ElidedLabel *>())
            if (label->text().contains(hostile())) ++shown;
        for (auto *text : window->findChildren<design::WrappedText *>())
            if (text->text().contains(hostile())) ++shown;
        return shown > 0;
    }

    std::shared_ptr<FreightController> freights;
    std::shared_ptr<ChatController> chats;
    std::shared_ptr<ComplaintsController> complaints;
};

TEST_P(HostileTextTest, EveryScreenWithADriversOrTheCompanysNameShowsItAsTyped) {
    seedHostileWorld();
    // Reading the driver back through the home controller shows that the seed kept the name
    // exactly, before any screen is judged.
    const DriverModel driver = runTask(controller->getDriverData(kDriverId));
    ASSERT_EQ(driver.nome, hostile());

    // Each entry opens one screen and returns the layer it sits in, which the loop below closes.
    const std::pair<const char *, std::function<design::LayerHandle()>> screens[] = {
        {"messages dialog", [&] { return runTask(openMessagesDialogWith(window.get(), controller, driver)); }},
        {"driver details", [&] {
             DriverDetailsDialog::open(window.get(), driver, controller, freights);
             // The dialog's opener returns no handle, so the top layer is taken as the dialog's
             // own.
             return host->layers().last();
         }},
        {"linking dialog", [&] {
             auto *dialog = LinkDriverToFreightDialog::open(window.get(), runTask(freights->getFreight("frete-1")),
                                                            workspaceOf({controller, freights}));
             // The driver's name is drawn only once the selection page shows its list.
             EXPECT_TRUE(waitUntil([&] { return dialog->selectionPage()->state() == DriverSelectionPage::State::List; }));
             return host->layers().last();
         }},
        {"complaint details", [&] {
             // The complaint is passed straight to the dialog and never stored; its driver,
             // company and description all carry the name.
             ComplaintModel complaint = ComplaintModel::create();
             complaint.id = QStringLiteral("r1");
             complaint.idFrete = QStringLiteral("frete-1");
             complaint.idMotorista = kDriverId;
             complaint.nomeMotorista = hostile();
             complaint.nomeEmpresa = hostile();
             complaint.descricao = hostile();
             return ComplaintDetailsDialog::open(window.get(), {.complaints = {complaint}, .driver = driver},
                                                 workspaceOf({.home = controller, .freights = freights, .complaints = complaints}));
         }},
    };
    for (const auto &[name, open] : screens) {
        SCOPED_TRACE(name);
        design::LayerHandle layer = open();
        EXPECT_TRUE(shownLiterally());
        // Snapshot names use dashes for spaces, as in "hostile-driver-details".
        snapshot(window.get(), QStringLiteral("hostile-%1").arg(QString::fromLatin1(name).replace(' ', '-')));
        layer.close();
        // Settles after closing, so the closed screen is gone before the next one opens.
        settle();
    }

    // The new-chat dialog offers the driver of the freight (who has no chat
    // yet, once the one above is removed); the chat list shows the chat.
    for (const Document &chat : list("chats")) runTask(db->document(chat.path).remove());
    {
        SCOPED_TRACE("new chat");
        NewChatDialog::open(window.get(), {}, controller, chats);
        auto *dialog = topLayerOf<NewChatDialog>();
        ASSERT_NE(dialog, nullptr);
        // The drivers are listed only in the Drivers state, so the check waits for that state.
        ASSERT_TRUE(waitUntil([&] { return dialog->state() == NewChatDialog::State::Drivers; }));
        EXPECT_TRUE(shownLiterally());
        host->layers().last().close();
        settle();
    }
    // The chat is seeded with the name on both sides, through a lambda that is called at once.
    seedDocument("chats/chat-1", [&] {
        ChatModel chat = chatBetween(kCompanyId, kDriverId);
        chat.nomeMotorista = hostile();
        chat.nomeEmpresa = hostile();
        return chat.toMap();
    }());
    {
        SCOPED_TRACE("chats page");
        // The page is made directly on the window and deleted at the end of its block; the check
        // waits for exactly one card, the chat just seeded.
        auto *page = new ChatsPage(controller, chats, window.get());
        page->resize(window->size());
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->chatCards().size() == 1; }));
        EXPECT_TRUE(shownLiterally());
        delete page;
    }
}

// Each string below runs the whole test once.
INSTANTIATE_TEST_SUITE_P(Names, HostileTextTest,
                         ::testing::Values(R"(<b style="font-size:40px;color:red">MOTORISTA FALSO</b>)",
                                           R"(<img src="/some/local/file.png">)"));

} // namespace
