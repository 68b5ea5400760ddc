/*
 * Builds the gallery's card sections. Each function returns a new widget tree with no parent that
 * shows one family of cards in the states the samples can give. Components are made with new and
 * no parent, and adding them to a layout set on a widget reparents them, so the returned root owns
 * everything below it. wide stacks a component over its caption, and Backdrop paints a rounded
 * coloured panel behind padded content.
 */
#include "design_system/gallery/card_sections.h"

#include "design_system/gallery/card_samples.h"
#include "design_system/gallery/gallery_widgets.h"
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"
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
#include "design_system/widgets/manager/custom_toast.h"

#include <QPainter>
#include <QVBoxLayout>

namespace design::gallery {
namespace {

// A component as wide as the section, with its caption under it.
QWidget *wide(QWidget *component, const QString &text) {
    // box has no parent; whatever layout the caller adds it to becomes its owner.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(component);
    layout->addWidget(caption(text));
    return box;
}

// The grey workspace behind the cards, as the screens show them.
class Backdrop : public QWidget {
public:
    // The layout is set on this, so content is reparented to the backdrop and inset by padding on
    // all four sides.
    Backdrop(QWidget *content, QColor colour, int padding = 16) : m_colour(std::move(colour)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
    }

protected:
    // Paints only the rounded fill with no outline; child widgets draw over it afterwards.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(rect(), 10, 10);
    }

private:
    QColor m_colour;
};

// Two backdrop colours: kWorkspace behind the wide cards, the data fields and the chat, and kPanel
// behind the person and notification cards.
const QColor kWorkspace(0xF5, 0xF5, 0xF5);
const QColor kPanel(0xEC, 0xEE, 0xF3);

} // namespace

QWidget *buildFreightCardsSection() {
    // One AvailableFreightCard for each linked state, then two light cards side by side at 360
    // wide: linked and finished with the sample driver, against neither with a driver made by
    // DriverModel::create and nothing set.
    return column({
        wide(new AvailableFreightCard({.freight = samples::freight(false, false)}),
             QStringLiteral("AvailableFreightCard · sem motorista vinculado (vincular)")),
        wide(new AvailableFreightCard({.freight = samples::freight(true, false)}),
             QStringLiteral("AvailableFreightCard · motorista vinculado (ver dados)")),
        row({specimen(new LightFreightCardDesktop({.width = 360, .freight = samples::freight(true, true),
                                                   .driver = samples::driver()}),
                      QStringLiteral("LightFreightCardDesktop · com motorista, concluído")),
             specimen(new LightFreightCardDesktop({.width = 360, .freight = samples::freight(false, false),
                                                   .driver = core::DriverModel::create()}),
                      QStringLiteral("LightFreightCardDesktop · sem motorista, não concluído"))}),
    });
}

QWidget *buildComplaintCardsSection() {
    // Three complaints, one for each state; the last sets both flags to show resolved outranking
    // under review.
    return column({
        wide(new DesktopComplaintCard({.complaint = samples::complaint(false, false)}),
             QStringLiteral("DesktopComplaintCard · Aberta")),
        wide(new DesktopComplaintCard({.complaint = samples::complaint(true, false)}),
             QStringLiteral("DesktopComplaintCard · Em análise")),
        wide(new DesktopComplaintCard({.complaint = samples::complaint(true, true)}),
             QStringLiteral("DesktopComplaintCard · Resolvida (vale mais que em análise)")),
    }, 12);
}

QWidget *buildPersonCardsSection() {
    // The first chat card has a drawn portrait, the second has the longest name and no photo; both
    // are fixed at 380 wide, so the long name must fit that width.
    auto *chats = column({new UserNewChatCard({.name = QStringLiteral("Marcos Antônio Ribeiro"),
                                               .photo = samples::portraitPng(QColor(0x26, 0x3A, 0x96), "MR")}),
                          new UserNewChatCard({.name = QStringLiteral("Ana Lúcia Fernandes de Albuquerque Souza"),
                                               .photo = {}})},
                         10);
    chats->setFixedWidth(380);
    return row({
        specimen(new Backdrop(new UserCard({.name = QStringLiteral("João Pereira da Silva"),
                                            .photo = samples::portraitPng(QColor(0xF2, 0x8C, 0x1E), "JP")}),
                              kPanel),
                 QStringLiteral("UserCard · com foto")),
        specimen(new Backdrop(new UserCard({.name = QStringLiteral("Motorista sem foto"), .photo = {}}), kPanel),
                 QStringLiteral("UserCard · sem foto (pessoa)")),
        specimen(new Backdrop(chats, kPanel),
                 QStringLiteral("UserNewChatCard · com foto e sem foto (empresa)")),
    });
}

QWidget *buildNotificationCardsSection() {
    // The fourth kind is not one notificationIcon knows, so it shows the fallback; the second
    // title is long enough to wrap.
    const struct {
        const char *tipo;
        const char *titulo;
    } kinds[] = {
        {"mensagem", "nova mensagem de João Pereira"},
        {"frete", "o motorista confirmou o frete 2405300917 e segue para o galpão de coleta"},
        {"sistema", "Sua empresa foi aprovada."},
        {"aviso", "Tipo desconhecido mostra o sino"},
    };
    QList<QWidget *> cards;
    for (const auto &k : kinds) {
        auto *card = new NotificationCardDesktop(
            {.notification = samples::notification(QString::fromUtf8(k.tipo), QString::fromUtf8(k.titulo))});
        // A fixed width of 280 makes every notification card the same size, so their titles wrap
        // at the same place.
        card->setFixedWidth(280);
        cards << specimen(card, QStringLiteral("\"%1\"").arg(QString::fromUtf8(k.tipo)));
    }
    // Six lines joined by newlines check how the card clips a title taller than the card shows.
    auto *longTitle = new NotificationCardDesktop(
        {.notification = samples::notification(
             QStringLiteral("frete"),
             QStringLiteral("primeira linha do aviso\nsegunda linha\nterceira linha\nquarta linha\nquinta linha "
                            "cortada\nsexta linha cortada"))});
    longTitle->setFixedWidth(280);
    cards << specimen(longTitle, QStringLiteral("Título de seis linhas: quatro à vista"));
    auto *grid = new QWidget;
    auto *rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // Five cards in all: the three known kinds in the first row, the unknown kind and the long
    // title in the second.
    rows->addWidget(row(cards.mid(0, 3), 16));
    rows->addWidget(row(cards.mid(3), 16));
    return new Backdrop(grid, kPanel);
}

QWidget *buildWarehouseAndDataCardsSection() {
    // Two values for the same card: a long unbroken copy-and-paste code with an empty label, and a
    // short key with a label.
    auto *data = new StandardDataCard(
        {.value = QStringLiteral("00020126580014br.gov.bcb.pix0136a1b2c3d4-e5f6-7890-abcd-ef1234567890520400005303"
                                 "9865406150.005802BR5913Drovana Fretes6008Curitiba62070503***6304A1B2"),
         .label = QString()});
    auto *labelled = new StandardDataCard({.value = QStringLiteral("a1b2c3d4-e5f6-7890-abcd-ef1234567890"),
                                           .label = QStringLiteral("Chave Pix")});
    return column({
        wide(new WarehouseCard({.name = QStringLiteral("Galpão Central CIC"),
                                .addressLine = QStringLiteral("Curitiba - PR"),
                                .postCode = QStringLiteral("81460-000")}),
             QStringLiteral("WarehouseCard")),
        row({specimen(new Backdrop(data, kWorkspace, 8), QStringLiteral("StandardDataCard · código copia e cola")),
             specimen(new Backdrop(labelled, kWorkspace, 8), QStringLiteral("StandardDataCard · com legenda"))}),
    });
}

QWidget *buildOutlinedTextsSection() {
    auto *table = new QWidget;
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    // No spacing between the rows, so the outlined rows meet border to border as one table.
    rows->setSpacing(0);
    // Only the first row sets isFirst and only the last sets isLast; the middle row sets neither.
    rows->addWidget(new OutlinedTableText({.isFirst = true, .label = QStringLiteral("Veículo: "),
                                           .value = QStringLiteral("Volvo FH 540 · ABC-1D23")}));
    rows->addWidget(new OutlinedTableText({.label = QStringLiteral("Status: "),
                                           .value = QStringLiteral("Aguardando pagamento")}));
    rows->addWidget(new OutlinedTableText({.isLast = true, .label = QStringLiteral("Pix expira em: "),
                                           .value = QStringLiteral("02/06/2024 - 17:30")}));
    table->setFixedWidth(420);
    // Both flags are set, so this is the one-row table that tableRowCorners maps to all.
    auto *single = new OutlinedTableText({.isFirst = true, .isLast = true, .label = QStringLiteral("Valor: "),
                                          .value = QStringLiteral("R$ 1.234,50")});
    single->setFixedWidth(420);
    auto *info = new OutlinedInformationText(
        {.text = QStringLiteral(
             "A carga foi coletada no galpão de Curitiba às 8h15 e segue para o destino dentro do prazo combinado. "
             "O motorista informou que a estrada está em boas condições e que deve chegar antes do fim da tarde. "
             "Ao receber a mercadoria, confira os volumes e a nota fiscal e envie a foto do canhoto assinado para "
             "liberar o repasse do pagamento ao motorista.")});
    // A fixed width of 520 makes the long paragraph wrap over several lines, so the justification
    // can be seen.
    info->setFixedWidth(520);
    return row({specimen(info, QStringLiteral("OutlinedInformationText · justificado")),
                column({specimen(table, QStringLiteral("OutlinedTableText · primeira, meio e última")),
                        specimen(single, QStringLiteral("OutlinedTableText · linha única"))})});
}

QWidget *buildSignUpBarSection() {
    // The bar gets an explicit width of 1100 inside a workspace backdrop with the narrower 8-pixel
    // padding.
    return wide(new Backdrop(new BodyAppBarWeb({.width = 1100, .subtitle = QStringLiteral("Dados da empresa")}),
                             kWorkspace, 8),
                QStringLiteral("BodyAppBarWeb · passo atual sob o título"));
}

QWidget *buildMessageCardsSection() {
    auto *thread = new QWidget;
    auto *list = new QVBoxLayout(thread);
    // Vertical margins of 8 and no spacing between the message cards.
    list->setContentsMargins(0, 8, 0, 8);
    list->setSpacing(0);
    core::MessageModel first = samples::message(false, QStringLiteral("Bom dia! Cheguei ao galpão de coleta."), true,
                                                true, QTime(9, 5));
    // The date card takes the first message's date-time, so the day separator heads the thread.
    list->addWidget(new DateMessageCard({.date = first.enviadoEm, .message = first}));
    // Company messages at 14:30, 00:15 and 12:00 cover the chat clock, which chatTime writes as
    // "02:30", "12:15" and "12:00".
    list->addWidget(new MessageCardWeb({samples::message(
        true, QStringLiteral("Ótimo, João. A equipe do galpão já está separando os paletes; a nota fiscal segue "
                             "com a carga e o canhoto deve voltar assinado pelo recebedor."),
        true, true, QTime(14, 30))}));
    // Sent but not seen, then not sent at all: the two states other than sent and seen.
    list->addWidget(new MessageCardWeb({samples::message(true, QStringLiteral("Enviada, ainda não vista."), true,
                                                         false, QTime(0, 15))}));
    list->addWidget(new MessageCardWeb({samples::message(true, QStringLiteral("Ainda não enviada."), false, false,
                                                         QTime(12, 0))}));
    core::MessageModel picture = samples::message(false, QStringLiteral("Foto do canhoto assinado."), true, true,
                                                  QTime(23, 59));
    picture.imagem = samples::pictureBase64();
    list->addWidget(new MessageCardWeb({picture}));
    core::MessageModel broken = samples::message(true, QStringLiteral("Imagem que não abre."), true, false,
                                                 QTime(23, 59));
    // This message gets an id of its own instead of the one made from its text.
    broken.id = QStringLiteral("mensagem-quebrada");
    // Text that is not valid Base64, to show the card for a picture that cannot be decoded.
    broken.imagem = QStringLiteral("isto não é base64!");
    list->addWidget(new MessageCardWeb({broken}));
    // Zero padding on this backdrop; the list's own margins are the only inset.
    return wide(new Backdrop(thread, kWorkspace, 0),
                QStringLiteral("MessageCardWeb e DateMessageCard · toque na foto para ampliar"));
}

} // namespace design::gallery
