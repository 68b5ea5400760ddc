/*
 * Drives three desktop card widgets, the available-freight row, the light freight card and the
 * complaint card, through real mouse clicks, and checks their texts, sizes and callbacks. A shared
 * freight() builder fills one FreightModel, and available() wires each AvailableFreightCard
 * callback to its own counter in a Taps struct, so a test can tell which action a click reached.
 * Cards are resized and shown before they are queried, so their layout has run; some tests save a
 * snapshot of the result.
 */
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/available_freight_card.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/cards/desktop_complaint_card.h"
#include "design_system/widgets/desktop/cards/light_freight_card_desktop.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/shared/delayed_tool_tip.h"
#include "support/widget_snapshot.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace design;

namespace {

// Fixed values make the expected strings follow from the formatters: 1234.5 becomes "R$ 1.234,50",
// 1500 becomes "1.500,00 kg", and the linked date becomes "31/05/2024".
core::FreightModel freight(bool linked) {
    core::FreightModel f = core::FreightModel::create();
    f.protocolo = QStringLiteral("2405300917");
    f.enderecoPartida.cidade = QStringLiteral("Curitiba");
    f.enderecoDestino.cidade = QStringLiteral("São José dos Campos");
    f.precoFrete = 1234.5;
    f.tara = 1500;
    f.visualizacoes = 42;
    f.statusFrete.vinculado = {linked, QDateTime(QDate(2024, 5, 31), QTime(10, 15)), QString()};
    return f;
}

struct Taps {
    // One counter per AvailableFreightCard action, so each click can be traced to the single
    // callback it reached.
    int link = 0, show = 0, edit = 0, open = 0;
};

// The lambdas capture taps by reference, so the Taps object must outlive the card built from these
// inputs.
AvailableFreightCard::Inputs available(const core::FreightModel &f, Taps &taps) {
    return {.freight = f,
            .onLinkDriver = [&taps] { ++taps.link; },
            .onShowDriver = [&taps] { ++taps.show; },
            .onEdit = [&taps] { ++taps.edit; },
            .onOpen = [&taps] { ++taps.open; }};
}

// Clicks at the centre of the widget's own rect, in its local coordinates.
void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

} // namespace

TEST(AvailableFreightCard, DriverButtonFollowsTheLinkedStep) {
    for (const bool linked : {false, true}) {
        core::FreightModel f = freight(linked);
        // The responsible driver fields do not decide the button; the step does.
        f.idMotoristaResponsavel = linked ? QString() : QStringLiteral("motorista-1");
        Taps taps;
        AvailableFreightCard card(available(f, taps));
        card.resize(1000, 90);
        card.show();
        EXPECT_EQ(card.showsLinkedDriver(), linked);
        EXPECT_EQ(card.driverButton()->toolTipTimer()->text(),
                  linked ? QStringLiteral("Ver dados do motorista") : QStringLiteral("Vincular um motorista ao frete"));
        // The driver button reaches onShowDriver when linked and onLinkDriver otherwise, matching
        // its tooltip.
        click(card.driverButton());
        EXPECT_EQ(taps.show, linked ? 1 : 0);
        EXPECT_EQ(taps.link, linked ? 0 : 1);
        click(card.editButton());
        click(card.viewsButton());  // an indicator: nothing happens
        click(card.openButton());
        EXPECT_EQ(taps.edit, 1);
        EXPECT_EQ(taps.open, 1);
        // Exactly one of the two driver callbacks fired, whichever state the card was in.
        EXPECT_EQ(taps.link + taps.show, 1);
        // Only the linked state is saved as a snapshot.
        if (linked) testing_support::saveSnapshot(&card, QStringLiteral("available_freight_card_linked"));
    }
}

TEST(AvailableFreightCard, ShowsProtocolRoutePriceAndViews) {
    Taps taps;
    AvailableFreightCard card(available(freight(false), taps));
    card.resize(1000, 90);
    card.show();
    EXPECT_EQ(card.height(), 90);  // 80 high with 5 above and below
    EXPECT_EQ(card.protocolLabel()->text(), QStringLiteral("2405300917"));
    // The protocol column has a fixed width of 100, which is what forces the long protocol below
    // to be elided.
    EXPECT_EQ(card.protocolLabel()->width(), 100);
    EXPECT_EQ(card.pickupCityLabel()->text(), QStringLiteral("Curitiba"));
    EXPECT_EQ(card.deliveryCityLabel()->text(), QStringLiteral("São José dos Campos"));
    EXPECT_EQ(card.priceText(), QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(card.viewsButton()->toolTipTimer()->text(), QStringLiteral("Visualizações: 42"));
    // The views button's tooltip carries the count, while the edit button has none.
    EXPECT_TRUE(card.editButton()->toolTipTimer()->text().isEmpty());
}

TEST(AvailableFreightCard, LongProtocolIsCutWithAnEllipsis) {
    core::FreightModel f = freight(false);
    f.protocolo = QStringLiteral("24053009172405300917");
    f.enderecoDestino.cidade = QStringLiteral("Cidade de nome muito longo que não cabe no espaço da rota");
    Taps taps;
    AvailableFreightCard card(available(f, taps));
    card.resize(1000, 90);
    card.show();
    // shownText is the elided, displayed string that ends in an ellipsis, while text keeps the
    // full value, as the check on the city shows.
    EXPECT_TRUE(card.protocolLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(card.deliveryCityLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(card.deliveryCityLabel()->text(), f.enderecoDestino.cidade);
}

TEST(LightFreightCardDesktop, DriverLinesAppearOnlyForADriver) {
    const core::FreightModel f = freight(true);
    using Line = LightFreightCardDesktop::Line;
    const QList<Line> common = {
        {QStringLiteral("Frete Nº: "), QStringLiteral("2405300917")},
        {QStringLiteral("Vínculo: "), QStringLiteral("31/05/2024")},
        {QStringLiteral("Situação: "), QStringLiteral("Não concluído")},
        {QStringLiteral("Cidade de coleta: "), QStringLiteral("Curitiba")},
        {QStringLiteral("Cidade de entrega: "), QStringLiteral("São José dos Campos")},
        {QStringLiteral("Tara: "), QStringLiteral("1.500,00 kg")},
        {QStringLiteral("Valor: "), QStringLiteral("R$ 1.234,50")},
    };
    // A default driver adds no lines: "Não concluído" comes from the unfinished step, and the bond
    // date comes from the vinculado step.
    EXPECT_EQ(LightFreightCardDesktop::linesFor(f, core::DriverModel::create()), common);

    core::DriverModel driver = core::DriverModel::create();
    driver.id = QStringLiteral("motorista-1");
    driver.nome = QStringLiteral("João");
    driver.cnpj = QStringLiteral("12.345.678/0001-95");
    // A driver with an id puts the name and CNPJ lines before the seven freight lines.
    EXPECT_EQ(LightFreightCardDesktop::linesFor(f, driver),
              QList<Line>({{QStringLiteral("Motorista: "), QStringLiteral("João")},
                           {QStringLiteral("CNPJ: "), QStringLiteral("12.345.678/0001-95")}}) + common);

    // A driver with a document id and no CNPJ still shows the line, empty.
    driver.cnpj.clear();
    // Index 1 is the CNPJ line, which is kept with an empty value as long as the driver has an id.
    EXPECT_EQ(LightFreightCardDesktop::linesFor(f, driver).at(1), Line(QStringLiteral("CNPJ: "), QString()));
    // A name without a document id shows the name only.
    driver.id.clear();
    const QList<Line> nameOnly = LightFreightCardDesktop::linesFor(f, driver);
    // With the id cleared only the name line is added, giving 7 + 1 = 8 lines.
    EXPECT_EQ(nameOnly.size(), common.size() + 1);
    EXPECT_EQ(nameOnly.first().first, QStringLiteral("Motorista: "));
}

TEST(LightFreightCardDesktop, FinishedFreightShowsItsClosingDateAndTapsReport) {
    core::FreightModel f = freight(true);
    f.statusFrete.finalizado = {true, QDateTime(QDate(2024, 6, 9), QTime(16, 0)), QStringLiteral("repasse_realizado")};
    core::DriverModel driver = core::DriverModel::create();
    driver.id = QStringLiteral("motorista-1");
    driver.nome = QStringLiteral("João Pereira da Silva");
    int taps = 0;
    LightFreightCardDesktop card({.width = 360, .onTap = [&] { ++taps; }, .freight = f, .driver = driver});
    card.show();
    // This driver has an id but no CNPJ, so the lines run Motorista, CNPJ, Frete, Vínculo,
    // Situação, which puts Situação at index 4; the finished step replaces "Não concluído" with
    // its date, 09/06/2024.
    EXPECT_EQ(card.lines().at(4), LightFreightCardDesktop::Line(QStringLiteral("Situação: "), QStringLiteral("09/06/2024")));
    EXPECT_EQ(card.width(), 360);
    EXPECT_GE(card.height(), LightFreightCardDesktop::kMinimumHeight);
    // Every line lies inside the card, none cut off at the bottom.
    for (QWidget *line : card.findChildren<QWidget *>()) EXPECT_LE(line->geometry().bottom(), card.height() - 8);
    // Clicks near the top-left corner and the bottom-right corner both count, so the whole card
    // surface is the tap target.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() - 10, card.height() - 10));
    EXPECT_EQ(taps, 2);
    testing_support::saveSnapshot(&card, QStringLiteral("light_freight_card"));
}

TEST(DesktopComplaintCard, ColumnsAndStatusAndTap) {
    const struct {
        bool emAnalise;
        bool resolvido;
        const char *status;
    } cases[] = {{false, false, "Aberta"}, {true, false, "Em análise"}, {true, true, "Resolvida"}, {false, true, "Resolvida"}};
    for (const auto &c : cases) {
        core::ComplaintModel complaint = core::ComplaintModel::create();
        complaint.protocoloFrete = QStringLiteral("2405300917");
        complaint.motivo = QStringLiteral("Atraso");
        complaint.status.emAnalise.situacao = c.emAnalise;
        complaint.status.resolvido.situacao = c.resolvido;
        complaint.abertoEm = QDateTime(QDate(2024, 6, 3), QTime(8, 5));
        int taps = 0;
        // onTap is a coroutine returning QCoro::Task<void>; its body increments the counter and
        // completes with co_return.
        DesktopComplaintCard card({.complaint = complaint, .onTap = [&]() -> QCoro::Task<void> {
                                       ++taps;
                                       co_return;
                                   }});
        card.resize(900, 100);
        card.show();
        // The values come in column order: the freight protocol, the reason, the status label and
        // the opening time in the short date-time pattern.
        EXPECT_EQ(card.values(), QStringList({QStringLiteral("2405300917"), QStringLiteral("Atraso"),
                                              QString::fromUtf8(c.status), QStringLiteral("03/06/24 - 08:05")}));
        EXPECT_EQ(card.height(), 100);
        EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
        // A tap on a text or on the chevron's corner counts as a tap on the card.
        QTest::mouseClick(&card, Qt::LeftButton, {}, card.statusLabel()->geometry().center());
        // A point 30 pixels from the right edge at mid-height, outside any text column, must reach
        // the same callback as the status text.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() - 30, 50));
        EXPECT_EQ(taps, 2);
    }
}
