#pragma once

#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/chats/message_model.h"

#include <QByteArray>

// Small records for the gallery's cards, one per state worth seeing.
namespace design::gallery::samples {

core::FreightModel freight(bool linked, bool finished);
core::DriverModel driver();
core::ComplaintModel complaint(bool emAnalise, bool resolvido);
core::NotificationModel notification(const QString &tipo, const QString &titulo);
core::MessageModel message(bool fromCompany, const QString &text, bool enviado, bool visualizado,
                           const QTime &at = QTime(14, 30));
// A PNG portrait drawn here, so the gallery ships no photo.
QByteArray portraitPng(const QColor &background, const QString &initials);
// A PNG landscape for the chat picture, as Base64 text.
QString pictureBase64();

} // namespace design::gallery::samples
