/*
 * Builds the full gallery window and checks that the card sections are listed, and that the page
 * holds the expected number of each card widget, one per state where states differ. It also
 * requires the chat messages to include both a broken and a loaded picture. A snapshot of the
 * whole page is saved, and each freight row must fit within the page width.
 */
#include "design_system/gallery/gallery_window.h"
#include "design_system/widgets/desktop/cards/available_freight_card.h"
#include "design_system/widgets/desktop/cards/desktop_complaint_card.h"
#include "design_system/widgets/desktop/cards/light_freight_card_desktop.h"
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"
#include "design_system/widgets/desktop/cards/standard_data_card.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/cards/warehouse_card.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/text/outlined_information_text.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"
#include "support/widget_snapshot.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace design;

TEST(GalleryCardSections, EveryCardAppearsInItsStatesAndThePagePaints) {
    gallery::GalleryWindow window;
    window.resize(1360, 900);
    window.show();
    const QStringList titles = window.sectionTitles();
    for (const char *title : {"Cartões de frete", "Cartões de reclamação", "Cartões de pessoa", "Cartões de notificação",
                              "Galpões e dados", "Textos contornados", "Barra de cadastro", "Mensagens do chat"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;

    QWidget *page = window.page();
    // The null pointer only carries a type: remove_pointer_t turns it back into the widget class
    // for findChildren, which searches every level under the page.
    const auto count = [page](auto *tag) { return page->findChildren<std::remove_pointer_t<decltype(tag)> *>().size(); };
    EXPECT_EQ(count((AvailableFreightCard *)nullptr), 2);   // without and with a linked driver
    EXPECT_EQ(count((LightFreightCardDesktop *)nullptr), 2);
    EXPECT_EQ(count((DesktopComplaintCard *)nullptr), 3);   // open, under review, resolved
    EXPECT_EQ(count((UserCard *)nullptr), 2);
    EXPECT_EQ(count((UserNewChatCard *)nullptr), 2);
    EXPECT_EQ(count((NotificationCardDesktop *)nullptr), 5);
    // Here at least one is required, while exact counts above pin the states each card is shown
    // in.
    EXPECT_GE(count((WarehouseCard *)nullptr), 1);
    EXPECT_EQ(count((StandardDataCard *)nullptr), 2);
    EXPECT_GE(count((OutlinedInformationText *)nullptr), 1);
    EXPECT_GE(count((OutlinedTableText *)nullptr), 4);
    EXPECT_GE(count((BodyAppBarWeb *)nullptr), 1);
    EXPECT_GE(count((DateMessageCard *)nullptr), 1);
    bool broken = false, picture = false;
    // Scans every message card, and the page must contain at least one picture of each of the two
    // states.
    for (const MessageCardWeb *m : page->findChildren<MessageCardWeb *>()) {
        broken = broken || m->pictureState() == MessagePicture::State::broken;
        picture = picture || m->pictureState() == MessagePicture::State::image;
    }
    EXPECT_TRUE(broken);
    EXPECT_TRUE(picture);

    // The page is grown to its size-hint height, so every section is laid out at full height
    // before the snapshot and the checks.
    page->resize(page->width(), page->sizeHint().height());
    // The picture is saved to look at; the checks are on what is laid out.
    testing_support::saveSnapshot(page, QStringLiteral("design_gallery_cards"));
    // Each card lies inside the page it was laid out on, none squeezed to nothing.
    for (const AvailableFreightCard *card : page->findChildren<AvailableFreightCard *>()) {
        EXPECT_GE(card->width(), 900);
        // The card's right edge, mapped into page coordinates, must not pass the page width.
        EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), page->width());
    }
}
