/*
 * Checks the desktop person, notification, warehouse and copyable-data cards as live widgets. Each
 * test builds a card from a designated-initializer options struct, shows it, reads its child views
 * through accessors and drives it with QTest mouse clicks. Callbacks are tallied in captured
 * integers, and async ones are wrapped by counting so a click's coroutine bumps the tally.
 * Pictures are compared through their QImage pixels, and some laid-out cards are saved as
 * snapshots. The data card test installs an overlay host on its window before clicking, so the
 * copy toast can be found through it.
 */
#include "design_system/formatting/formatting.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"
#include "design_system/widgets/desktop/cards/standard_data_card.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/cards/warehouse_card.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "design_system/widgets/shared/delayed_tool_tip.h"
#include "support/widget_snapshot.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;

namespace {

// A 40 by 40 solid red PNG, so any pixel read from a view built from it, such as (20, 20), must
// come out red.
QByteArray redSquarePng() { return testing_support::filledPng(QSize(40, 40), Qt::red, QImage::Format_ARGB32); }

// Compares decoded content rather than pixmap objects; QImage equality checks size, format and
// every pixel, so two pixmaps loaded separately from the same source match.
bool samePicture(const QPixmap &a, const QPixmap &b) { return a.toImage() == b.toImage(); }

// The coroutine increments counter and finishes at once; counter is captured by reference, so it
// must outlive every call of the returned callback.
AsyncCallback counting(int &counter) {
    return [&counter]() -> QCoro::Task<void> {
        ++counter;
        co_return;
    };
}

// The send time is fixed so the time label assertion can expect one exact formatted string.
core::NotificationModel notification(const QString &tipo, const QString &titulo) {
    core::NotificationModel n = core::NotificationModel::create();
    n.tipo = tipo;
    n.titulo = titulo;
    n.enviadoEm = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
    return n;
}

} // namespace

TEST(PersonCards, PlaceholdersStandInForAMissingPhoto) {
    const QByteArray photo = redSquarePng();
    // Both card kinds get the same name with and without the red photo, so only the photo decides
    // what the picture view shows.
    UserCard withPhoto({.name = QStringLiteral("João"), .photo = photo});
    UserCard withoutPhoto({.name = QStringLiteral("João"), .photo = {}});
    UserNewChatCard chatWithPhoto({.name = QStringLiteral("João"), .photo = photo});
    UserNewChatCard chatWithoutPhoto({.name = QStringLiteral("João"), .photo = {}});
    const QPixmap person = brand::pixmap(brand::kPersonPlaceholder);
    const QPixmap company = brand::pixmap(brand::kCompanyPlaceholder);
    EXPECT_TRUE(samePicture(withoutPhoto.pictureView()->picture(), person));
    // The new-chat card shows the company placeholder for a driver without a photo.
    EXPECT_TRUE(samePicture(chatWithoutPhoto.pictureView()->picture(), company));
    // Real photos are checked by the centre pixel of the 40 by 40 source rather than by
    // whole-image equality.
    EXPECT_EQ(withPhoto.pictureView()->picture().toImage().pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(chatWithPhoto.pictureView()->picture().toImage().pixelColor(20, 20), QColor(Qt::red));
    // Bytes that are no picture count as no photo.
    UserCard garbage({.name = QStringLiteral("João"), .photo = QByteArray("not a picture")});
    EXPECT_TRUE(samePicture(garbage.pictureView()->picture(), person));
}

TEST(PersonCards, SizesNamesAndTaps) {
    int menu = 0;
    UserCard card({.height = 120, .width = 500, .onMenuTap = [&] { ++menu; },
                   .name = QStringLiteral("Francisco das Chagas Costa"),
                   .subtitle = QStringLiteral("ignorado"), .photo = {}});
    card.show();
    // The options ask for 500 by 120 and a subtitle, yet the asserts expect a fixed 300 by 300
    // card, an empty subtitle label and a 60 by 60 picture.
    EXPECT_EQ(card.size(), QSize(300, 300));
    EXPECT_TRUE(card.subtitleLabel()->text().isEmpty());
    EXPECT_EQ(card.pictureView()->size(), QSize(60, 60));
    // onMenuTap is a plain lambda, not an async callback, and one click on the menu button must
    // run it once.
    QTest::mouseClick(card.menuButton(), Qt::LeftButton);
    EXPECT_EQ(menu, 1);

    // In a cell of the dashboard's grid (a 1366-wide window gives 368 by 92) a
    // name too wide for one line is whole on two; a longer one is cut on the second.
    struct Case {
        QString name;
        int lines;
        // whole means the shown lines joined by spaces give back the name; otherwise the last
        // shown line must end in an ellipsis.
        bool whole;
    } cases[] = {
        {QStringLiteral("Ana Lima"), 1, true},
        {QStringLiteral("Francisco das Chagas Costa"), 2, true},
        {QStringLiteral("João Pereira da Silva Albuquerque de Souza Mendonça"), 2, false},
    };
    for (const Case &c : cases) {
        UserCard cell({.name = c.name});
        // Fixed to the grid cell size; processEvents lets the layout settle before the shown lines
        // are read.
        cell.setFixedSize(368, 92);
        cell.show();
        QCoreApplication::processEvents();
        const QStringList lines = cell.nameText()->shownLines();
        EXPECT_EQ(lines.size(), c.lines) << c.name.toStdString();
        if (c.whole) {
            EXPECT_EQ(lines.join(QLatin1Char(' ')), c.name);
        } else {
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…"))) << lines.join(QLatin1Char('|')).toStdString();
        }
        // The name box must fit inside the card, be at least as tall as its lines need at its own
        // width, and end left of the menu button.
        const QRect name = cell.nameText()->geometry();
        EXPECT_TRUE(cell.rect().contains(name)) << c.name.toStdString();
        EXPECT_GE(name.height(), cell.nameText()->heightForWidth(name.width())) << "no line is clipped";
        EXPECT_LT(name.right(), cell.menuButton()->geometry().left());
        // Only the two-line layouts are saved, named by whether the name was whole or cut.
        if (c.lines == 2) testing_support::saveSnapshot(&cell, c.whole ? "user_card_two_lines" : "user_card_cut");
    }

    int taps = 0;
    // The height option asks for 300, but the asserts expect the later resize to 380 by 80 to win.
    UserNewChatCard chat({.height = 300, .onTap = counting(taps), .name = QStringLiteral("Ana"), .photo = {}});
    chat.resize(380, 80);
    chat.show();
    EXPECT_EQ(chat.height(), 80);
    // Clicks on the name and on the picture at (30, 40) both reach onTap, so the whole card is the
    // tap target.
    QTest::mouseClick(&chat, Qt::LeftButton, {}, chat.nameLabel()->geometry().center());
    QTest::mouseClick(&chat, Qt::LeftButton, {}, QPoint(30, 40));  // on the picture
    EXPECT_EQ(taps, 2);
}

TEST(NotificationCardDesktop, TitleIsCapitalisedAndCutToFourLines) {
    NotificationCardDesktop card({.notification = notification(
                                      QStringLiteral("frete"),
                                      QStringLiteral("linha um\nlinha dois\nlinha três\nlinha quatro\nlinha cinco\nlinha seis"))});
    card.resize(320, 96);
    card.show();
    // lineCount reports all six lines at the view's width, while shownLines keeps only the first
    // four and capitalises only the first letter of the title.
    EXPECT_EQ(card.titleView()->lineCount(card.titleView()->width()), 6);
    EXPECT_EQ(card.titleView()->shownLines(), QStringList({QStringLiteral("Linha um"), QStringLiteral("linha dois"),
                                                           QStringLiteral("linha três"), QStringLiteral("linha quatro")}));
    // The four lines stay above the bottom row, inside the card.
    EXPECT_LE(card.titleView()->y() + card.titleView()->height(), card.timeLabel()->y());
    EXPECT_LE(card.closeButton()->geometry().bottom(), card.height());
    // The send time set by notification() is shown as dd/MM/yy - hh:mm.
    EXPECT_EQ(card.timeLabel()->text(), QStringLiteral("05/03/24 - 14:30"));
    // The type frete maps to the parcel glyph; an unrecognised type such as outro falls back to
    // the bell.
    EXPECT_EQ(card.icon(), format::notificationGlyphs::parcel);
    testing_support::saveSnapshot(&card, QStringLiteral("notification_card_six_lines"));

    NotificationCardDesktop unknown({.notification = notification(QStringLiteral("outro"), QString())});
    EXPECT_EQ(unknown.icon(), format::notificationGlyphs::bell);
    // An empty title stays empty rather than gaining a capital.
    EXPECT_TRUE(unknown.titleView()->text().isEmpty());
}

TEST(NotificationCardDesktop, CloseRunsOnCloseOnlyAndTheRestRunsOnTap) {
    int taps = 0;
    int closes = 0;
    NotificationCardDesktop card({.onTap = counting(taps), .onClose = counting(closes),
                                  .notification = notification(QStringLiteral("mensagem"), QStringLiteral("nova mensagem"))});
    card.resize(320, 96);
    card.show();
    // The close button takes its click for itself: onClose runs and taps stays 0.
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(taps, 0);
    // Clicks on the left block and on the title both run onTap, and neither runs onClose.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 48));  // the blue block
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.titleView()->geometry().center());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(card.titleView()->text(), QStringLiteral("Nova mensagem"));
    // The delayed tooltip carries Recente with a 500 ms delay, and the pointing-hand cursor marks
    // the card as clickable.
    EXPECT_EQ(card.toolTipTimer()->text(), QStringLiteral("Recente"));
    EXPECT_EQ(card.toolTipTimer()->delayMs(), 500);
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
}

// The card's house mark keeps the door inside the house readable: the door's
// light parts stay lighter than the dark walls around it.
TEST(WarehouseCard, HouseMarkKeepsItsDoor) {
    // Art and mark are brought to the same ARGB32 format so alpha can be read at matching pixel
    // positions.
    const QImage art = brand::pixmap(brand::kHouseIcon).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage mark =
        monochromeMark(brand::kHouseIcon, palette::color(palette::mutedGrey), MarkTone::Shaded).toImage().convertToFormat(
            QImage::Format_ARGB32);
    ASSERT_EQ(art.size(), mark.size());
    qint64 doorAlpha = 0, doorCount = 0, wallAlpha = 0, wallCount = 0;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x) {
            const QColor c = art.pixelColor(x, y);
            // Only fully opaque art pixels are classed, so anti-aliased edges do not blur the door
            // and wall groups.
            if (c.alpha() < 255) continue;
            const int alpha = qAlpha(mark.pixel(x, y));
            // Fixed colour thresholds sort pixels into door or wall; pixels matching neither are
            // skipped.
            if (c.red() > 200 && c.blue() < 140 && c.green() > 120) doorAlpha += alpha, ++doorCount;  // the orange door
            else if (c.blue() > c.red() + 60 && c.value() < 180) wallAlpha += alpha, ++wallCount;      // the dark walls
        }
    // More than 50 pixels in each group keeps the averages below from resting on a handful of
    // pixels.
    ASSERT_GT(doorCount, 50);
    ASSERT_GT(wallCount, 50);
    // Walls must average alpha above 220 in the mark and the door must stay under half that; for
    // walls averaging 240 the door must be under 120.
    EXPECT_GT(wallAlpha / wallCount, 220);
    EXPECT_LT(doorAlpha / doorCount, wallAlpha / wallCount / 2);
}

TEST(WarehouseCard, ShowsTheWarehouseAndReportsItsButtons) {
    int edits = 0, codes = 0;
    WarehouseCard card({.name = QStringLiteral("Galpão Central"), .addressLine = QStringLiteral("Curitiba - PR"),
                        .postCode = QStringLiteral("81460-000"), .onEdit = [&] { ++edits; }, .onQrCode = [&] { ++codes; }});
    card.resize(900, 90);
    card.show();
    // The 90 height from resize holds, and the name label is held at 250 wide inside the 900-wide
    // card.
    EXPECT_EQ(card.height(), 90);
    EXPECT_EQ(card.nameLabel()->width(), 250);
    // The post code gets a CEP: prefix, while the address line is shown as given.
    EXPECT_EQ(card.postCodeLabel()->text(), QStringLiteral("CEP: 81460-000"));
    EXPECT_EQ(card.addressLabel()->text(), QStringLiteral("Curitiba - PR"));
    // Each button reaches only its own callback: after the QR click, edits is still 0.
    QTest::mouseClick(card.qrCodeButton(), Qt::LeftButton);
    EXPECT_EQ(codes, 1);
    EXPECT_EQ(edits, 0);
    QTest::mouseClick(card.editButton(), Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    testing_support::saveSnapshot(&card, QStringLiteral("warehouse_card"));
}

TEST(StandardDataCard, CopiesExactlyTheValueAndShowsOneStandardToast) {
    QWidget window;
    window.resize(900, 400);
    auto *layout = new QVBoxLayout(&window);
    // Spaces, a line break and symbols must reach the clipboard unchanged.
    const QString value = QStringLiteral(" 00020126580014br.gov.bcb.pix0136 a1b2\nc3d4-***6304A1B2 ");
    auto *card = new StandardDataCard({.value = value, .label = QStringLiteral("Chave Pix")});
    layout->addWidget(card);
    window.show();
    // The host is installed after the window is shown, and the toast raised by the copy is looked
    // up through it.
    OverlayHost *host = OverlayHost::install(&window);
    // The clipboard is seeded with other text so the later check proves the click wrote the value.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    EXPECT_EQ(card->copyButton()->toolTipTimer()->text(), QStringLiteral("Copiar Chave Pix"));
    EXPECT_EQ(card->height(), 150);
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
    ASSERT_NE(host->currentToast(), nullptr);
    EXPECT_EQ(host->currentToast()->text(), QStringLiteral("Copiado para a área de transferência!"));
    // Exactly one ToastWidget is a child of the window after a single copy.
    EXPECT_EQ(window.findChildren<ToastWidget *>().size(), 1);
    // The value view shows the same untrimmed text, spaces and line break included.
    EXPECT_EQ(card->valueView()->text(), value);
}
