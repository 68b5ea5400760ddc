#pragma once

#include "core/models/apps/freight_model.h"
#include "core/models/apps/freight_status_model.h"
#include "design_system/look/icons.h"

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

// The eight steps of a freight's progress timeline, one card each, in order.
enum class StatusType {
    published,
    linked,
    driverConfirmation,
    cargoCollected,
    paymentSuccesful,
    deliveryStarted,
    delivered,
    finished,
};

// Every StatusType, in timeline order.
QList<StatusType> allStatusTypes();
// "StatusType." followed by the name.
QString statusTypeText(StatusType type);

namespace progress_cards {

// The state colours of a card's title.
inline constexpr QRgb pendingGrey = 0xFFAFAFAF;   // someone else must act first
inline constexpr QRgb waitingOrange = 0xFFFFB23F; // the step is due now
inline constexpr QRgb doneGreen = 0xFF6BA539;
inline constexpr QRgb problemRed = 0xFFFE4140;

// The outlined standard icons of the cards and their entries.
namespace icons {
inline constexpr design::Glyph checkCircleOutline{design::GlyphFont::Material, 0xE92D};
inline constexpr design::Glyph link{design::GlyphFont::Material, 0xE157};
inline constexpr design::Glyph personAdd{design::GlyphFont::Material, 0xEA4D};
inline constexpr design::Glyph warehouse{design::GlyphFont::Material, 0xEBB8};
inline constexpr design::Glyph creditCard{design::GlyphFont::Material, 0xE870};
inline constexpr design::Glyph route{design::GlyphFont::Material, 0xEACD};
inline constexpr design::Glyph homeWork{design::GlyphFont::Material, 0xEA09};
inline constexpr design::Glyph deleteIcon{design::GlyphFont::Material, 0xE872};
inline constexpr design::Glyph person{design::GlyphFont::Material, 0xE7FD};
inline constexpr design::Glyph phoneInfo{design::GlyphFont::Material, 0xE8A8};
inline constexpr design::Glyph documentScanner{design::GlyphFont::Material, 0xE5FA};
inline constexpr design::Glyph pix{design::GlyphFont::Material, 0xEAA3};
inline constexpr design::Glyph gpsFixed{design::GlyphFont::Material, 0xE1B3};
inline constexpr design::Glyph errorOutline{design::GlyphFont::Material, 0xE001};
inline constexpr design::Glyph check{design::GlyphFont::Material, 0xE5CA};
inline constexpr design::Glyph star{design::GlyphFont::Material, 0xE838};
inline constexpr design::Glyph starBorder{design::GlyphFont::Material, 0xE83A};
} // namespace icons

struct CardTitle {
    QString text;
    QRgb color = pendingGrey;
    design::Glyph icon;
};

// What a card can offer the company, in the order a card lays them out.
enum class Entry {
    deleteFreight,    // "Excluir frete"
    driverDetails,    // "Ver dados do motorista"
    notifyDriver,     // "Enviar notificação ao motorista"
    confirmPickup,    // "Confirmar coleta"
    issueCte,         // "Emitir CT-e"
    issueMdfe,        // "Emitir MDF-e"
    payWithPix,       // "Pagar com Pix"
    startDelivery,    // "Iniciar entrega"
    viewReceipt,      // "Visualizar Canhoto"
    createComplaint,  // "Criar reclamação"
    viewComplaints,   // "Ver reclamação" / "Ver reclamações"
    confirmDelivery,  // "Confirmar entrega"
    ratingForm,       // the rating form in place of the body text
};

// The card state that the body depends on besides the records.
struct CardFlags {
    bool deliveryActionsVisible = false;
    bool ratingVisible = true;
    int openComplaints = 0;
};

struct CardBody {
    QString text;
    QList<Entry> entries; // offered ones only, in layout order
};

// The card's title: the first matching row of the card's conditions.
CardTitle cardTitle(StatusType type, const core::FreightStatusModel &status, const core::FreightModel &freight);
// The card's body text and offered entries. now decides whether a complaint
// can still be opened (before the delivery time plus 7 days).
CardBody cardBody(StatusType type, const core::FreightStatusModel &status, const core::FreightModel &freight,
                  const CardFlags &flags, const QDateTime &now);

// The payout shown once finished: 25.1 % of the freight's price.
double payoutValue(double freightPrice);
// How long after the delivery a complaint can still be opened.
inline constexpr qint64 complaintWindowSeconds = 7 * 24 * 3600;

} // namespace progress_cards
