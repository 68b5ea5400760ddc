/*
 * Tests the chat message card widgets. It covers how a message's Base64 picture decodes into the
 * none, broken or image state, and how the result is reused for an unchanged message. It also
 * covers each bubble's side, colour, time text and ticks, the enlarged picture shown in an overlay
 * layer, the day-separator card, and the height a thread of cards takes in a scroll area. Cards
 * are built from models made by a helper and added to a window with an overlay host. They are
 * checked through their accessors once the window is shown and pending events have run.
 */
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/chat/message_picture.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "support/widget_snapshot.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;
using State = MessagePicture::State;

namespace {

// Builds a model whose id joins the side flag and the time, so messages differ by id when either
// differs; the date is fixed, enviado defaults to true and visualizado to false.
core::MessageModel message(bool fromCompany, QTime at, bool enviado = true, bool visualizado = false) {
    core::MessageModel m;
    m.id = QStringLiteral("m-%1-%2").arg(fromCompany).arg(at.toString());
    m.mensagem = QStringLiteral("Olá, a carga já foi coletada?");
    m.enviado = enviado;
    m.visualizado = visualizado;
    m.enviadoEm = QDateTime(QDate(2024, 3, 5), at);
    m.mensagemEnviadaPelaEmpresa = fromCompany;
    return m;
}

// Returns a solid-colour PNG of the given size as Latin-1 Base64 text, the form the model's imagem
// field takes; varying the size gives distinct pictures whose decoded size can be checked.
QString pngBase64(QSize size = QSize(60, 40)) {
    return QString::fromLatin1(testing_support::filledPng(size, QColor(0, 160, 80), QImage::Format_ARGB32).toBase64());
}

// A window wide enough for a thread, with its overlay host.
struct Thread {
    QWidget window;
    // The layout is set on the window, so cards added through it become the window's children and
    // are deleted with it.
    QVBoxLayout *list = new QVBoxLayout(&window);
    OverlayHost *host = OverlayHost::install(&window);
    Thread() {
        window.resize(900, 700);
        list->setContentsMargins(0, 0, 0, 0);
    }
    template <class Card>
    Card *add(Card *card) {
        list->addWidget(card);
        return card;
    }
    void show() {
        // The stretch goes after every card so the cards pack at the top at their own heights;
        // cards must therefore be added before show is called.
        list->addStretch();
        window.show();
        // Processing events lets the shown window lay out its cards before the tests read geometry
        // or colours.
        QCoreApplication::processEvents();
    }
};

} // namespace

// Every input must yield a state rather than fail: absent or empty text gives none, text that does
// not decode to a whole picture gives broken, and only a complete PNG gives image.
TEST(MessagePicture, WhateverTheOtherProgramWroteNeverFails) {
    const QString notAPicture = QString::fromLatin1(QByteArray("just some bytes, not an image").toBase64());
    const struct {
        std::optional<QString> imagem;
        State state;
    } cases[] = {
        {std::nullopt, State::none},
        {QString(), State::none},
        {QStringLiteral("isto não é base64!"), State::broken},
        {QStringLiteral("@@@@"), State::broken},
        {QStringLiteral("AAAA"), State::broken},  // valid Base64, three zero bytes
        {notAPicture, State::broken},
        {pngBase64().left(40), State::broken},     // a picture cut short
        {pngBase64(), State::image},
    };
    // The trace prints the input, or "null" when it is absent, so a failing case can be told
    // apart.
    for (const auto &c : cases) EXPECT_EQ(decodeMessagePicture(c.imagem).state, c.state) << c.imagem.value_or("null").toStdString();
    EXPECT_EQ(decodeMessagePicture(pngBase64()).image.size(), QSize(60, 40));
}

// The decode counter is shared across tests, so the test reads it first and checks differences
// only: two cards for the same message cost one decode, and the second card still has the image
// state.
TEST(MessagePicture, DecodedOncePerMessage) {
    core::MessageModel m = message(false, QTime(10, 0));
    m.id = QStringLiteral("cache-check");
    // An id and a 61 by 41 size used nowhere else mean the first card's decode is the one counted
    // here.
    m.imagem = pngBase64(QSize(61, 41));
    const int before = messagePictureDecodeCount();
    MessageCardWeb first({m});
    MessageCardWeb again({m});
    EXPECT_EQ(messagePictureDecodeCount(), before + 1);
    EXPECT_EQ(again.pictureState(), State::image);
    m.imagem = pngBase64(QSize(62, 42));  // a changed picture is decoded afresh
    MessageCardWeb changed({m});
    EXPECT_EQ(messagePictureDecodeCount(), before + 2);
}

// The expected times are on a twelve-hour clock: 14:30 gives 02:30, 00:15 gives 12:15, 23:59 gives
// 11:59 and 12:00 stays 12:00.
TEST(MessageCardWeb, SideColourTimeAndTicks) {
    Thread thread;
    const struct {
        bool company;
        QTime at;
        bool enviado, visualizado;
        const char *time;
    } cases[] = {
        {true, QTime(14, 30), true, false, "02:30"},
        {true, QTime(9, 5), false, false, "09:05"},
        {true, QTime(0, 15), true, true, "12:15"},
        {false, QTime(23, 59), true, true, "11:59"},
        {false, QTime(12, 0), false, false, "12:00"},
    };
    QList<MessageCardWeb *> cards;
    // Every card is added before show, because show appends the closing stretch.
    for (const auto &c : cases) cards << thread.add(new MessageCardWeb({message(c.company, c.at, c.enviado, c.visualizado)}));
    thread.show();
    const QColor orange = palette::color(palette::warningOrange);
    // The colour expected for a tick whose flag is false.
    const QColor pale = QColor::fromRgba(0x8CFFFFFF);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        MessageCardWeb *card = cards[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(card->timeText(), QString::fromUtf8(c.time));
        EXPECT_EQ(card->bubbleColor(), palette::color(c.company ? palette::primaryBlue : palette::warningOrange));
        EXPECT_EQ(card->textView()->color(), c.company ? QColor(Qt::white) : palette::color(palette::textDark));
        // The company's bubble hugs the right edge, the driver's the left: 10 pixels of space, then the 8-pixel nip.
        const QRect b = card->bubbleRect();
        if (c.company) {
            EXPECT_GT(b.left(), card->width() / 2);
            // QRect's right is left plus width minus one, so width minus right minus one is the
            // number of columns after the bubble: 10 of space plus 8 of nip gives 18.
            EXPECT_EQ(card->width() - b.right() - 1, 10 + 8);
        } else {
            EXPECT_LT(b.right(), card->width() / 2);
            EXPECT_EQ(b.left(), 10 + 8);
        }
        // Only the company's messages carry ticks; the sent tick follows enviado and the seen tick
        // follows visualizado.
        EXPECT_EQ(card->hasTicks(), c.company);
        if (c.company) {
            EXPECT_EQ(card->sentTickColor(), c.enviado ? orange : pale);
            EXPECT_EQ(card->seenTickColor(), c.visualizado ? orange : pale);
        } else {
            // A card without ticks reports an invalid colour.
            EXPECT_FALSE(card->sentTickColor().isValid());
        }
        // None of these messages has an imagem, so no picture view is created.
        EXPECT_EQ(card->pictureState(), State::none);
        EXPECT_EQ(card->pictureView(), nullptr);
    }
    testing_support::saveSnapshot(&thread.window, QStringLiteral("message_cards"));
}

TEST(MessageCardWeb, PictureAboveTextOpensEnlargedAndClosesOnATapOutside) {
    Thread thread;
    core::MessageModel m = message(true, QTime(14, 30));
    m.imagem = pngBase64(QSize(300, 200));
    auto *card = thread.add(new MessageCardWeb({m}));
    thread.show();
    ASSERT_EQ(card->pictureState(), State::image);
    QWidget *picture = card->pictureView();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(290, 320));
    // The picture's bottom edge lies above the text's top edge, so the picture is drawn first.
    EXPECT_LT(picture->geometry().bottom(), card->textView()->geometry().top());

    // A click on the picture opens exactly one overlay layer holding the enlarged copy.
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    ASSERT_EQ(thread.host->layerCount(), 1);
    QWidget *enlarged = thread.host->layers().first().content();
    // In the 900 by 700 window: 900 / 2 = 450 and 700 × 0.9 = 630.
    EXPECT_EQ(enlarged->size(), QSize(450, 630));  // half the width, nine tenths of the height
    // A tap on the picture itself keeps it open; one outside closes it.
    QWidget *layer = enlarged->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, enlarged->geometry().center());
    EXPECT_EQ(thread.host->layerCount(), 1);
    // Point (5, 5) is in the layer's corner, outside the enlarged view.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(thread.host->layerCount(), 0);
}

TEST(MessageCardWeb, PictureThatIsNotBase64DrawsTheBrokenImageIcon) {
    Thread thread;
    core::MessageModel m = message(false, QTime(8, 0));
    m.id = QStringLiteral("broken-picture");
    // The same non-Base64 text that decodes to the broken state in the decoding test.
    m.imagem = QStringLiteral("isto não é base64!");
    auto *card = thread.add(new MessageCardWeb({m}));
    core::MessageModel empty = message(false, QTime(8, 1));
    // Empty text gives the none state, so this card has no picture view at all.
    empty.imagem = QString();
    auto *none = thread.add(new MessageCardWeb({empty}));
    thread.show();
    EXPECT_EQ(card->pictureState(), State::broken);
    ASSERT_NE(card->pictureView(), nullptr);
    EXPECT_GT(card->pictureView()->height(), 0);
    // The icon is drawn in the driver's dark ink: the slot is not an empty box.
    const QImage slot = card->pictureView()->grab().toImage();
    // The centre colour is used only in the failure message.
    const QColor centre = slot.pixelColor(slot.width() / 2, slot.height() / 2);
    int dark = 0;
    for (int y = 0; y < slot.height(); ++y)
        for (int x = 0; x < slot.width(); ++x) dark += slot.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(dark, 100) << centre.name().toStdString();
    // Tapping a broken picture opens nothing.
    QTest::mouseClick(card->pictureView(), Qt::LeftButton);
    EXPECT_EQ(thread.host->layerCount(), 0);
    EXPECT_EQ(none->pictureState(), State::none);
    EXPECT_EQ(none->pictureView(), nullptr);
    testing_support::saveSnapshot(card, QStringLiteral("message_card_broken_picture"));
}

// Day labels are in Portuguese with a zero-padded day number, as in "01 de dezembro".
TEST(DateMessageCard, DaySeparatorAboveTheMessage) {
    const struct {
        QDate day;
        const char *label;
    } cases[] = {{QDate(2024, 12, 1), "01 de dezembro"}, {QDate(2024, 3, 5), "05 de março"}};
    for (const auto &c : cases) {
        core::MessageModel m = message(true, QTime(9, 0));
        m.enviadoEm = QDateTime(c.day, QTime(9, 0));
        DateMessageCard card({.date = m.enviadoEm, .message = m});
        card.resize(800, 200);
        card.show();
        EXPECT_EQ(card.dayText(), QString::fromUtf8(c.label));
        // The message card starts 40 pixels down, below the day label.
        EXPECT_EQ(card.messageCard()->y(), 40);
        EXPECT_EQ(card.messageCard()->timeText(), QStringLiteral("09:00"));
    }
}

TEST(MessageCardWeb, AThreadInAScrollAreaIsExactlyAsTallAsItsMessages) {
    // As the chat screens hold a thread: a stretch on top, then the messages.
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    auto *thread = new QVBoxLayout(holder);
    // Side margins of 10 and no spacing, so the holder's height is just the cards' heights added
    // up.
    thread->setContentsMargins(10, 0, 10, 0);
    thread->setSpacing(0);
    // The stretch is item 0 of the layout, so the first message is item 1.
    thread->addStretch(1);
    for (int i = 0; i < 30; ++i) {
        // Even-numbered messages are the company's; the times run from 08:00 to 08:29.
        core::MessageModel m = message(i % 2 == 0, QTime(8, i));
        m.mensagem = QStringLiteral("Mensagem %1 com um texto comprido que ocupa mais de uma linha quando o "
                                    "balão é estreito, como acontece numa janela menor.").arg(i);
        // Messages 0, 10 and 20 get a day-separated card, the rest a plain one.
        if (i % 10 == 0) thread->addWidget(new DateMessageCard({.date = m.enviadoEm, .message = m}));
        else thread->addWidget(new MessageCardWeb({.message = m}));
    }
    scroll.setWidget(holder);
    scroll.resize(700, 500);
    scroll.show();
    QCoreApplication::processEvents();

    // heightForWidth gives the height the content needs at the holder's current width; if the
    // holder is exactly that tall, the stretch got no space.
    const int content = holder->heightForWidth(holder->width());
    EXPECT_EQ(holder->height(), content) << "no blank area above the oldest message";
    // The first message at y 0 means the stretch above it is empty.
    EXPECT_EQ(thread->itemAt(1)->widget()->y(), 0);
    QScrollBar *bar = scroll.verticalScrollBar();
    // A scroll bar's maximum is the content height minus the visible height.
    EXPECT_EQ(bar->maximum(), content - scroll.viewport()->height()) << "the bar's length follows the content";
    bar->setValue(0);
    testing_support::saveSnapshot(&scroll, "message_thread_top");
}
