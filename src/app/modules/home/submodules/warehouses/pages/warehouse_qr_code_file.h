#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Saving a warehouse's QR code as a PNG named after its nickname.
namespace warehouse_qr {

// The text key of the PNG that names the warehouse the code belongs to, so a
// later save can tell its own earlier file from anybody else's.
inline constexpr const char *kWarehouseIdKey = "Drovana-Galpao";

// A file name (without ".png") that stays inside the folder on every system:
// the characters a Windows name refuses, control and direction-changing
// characters become "_", as do runs of dots; device names such as "CON" get a
// leading "_"; at most 120 characters; "galpao" when nothing is left.
QString safeFileName(const QString &nickname);

// The image as PNG bytes carrying the warehouse id; empty when it cannot be encoded.
QByteArray encodePng(const QImage &image, const QString &warehouseId);

// The warehouse id a PNG file of ours carries; "" for any other file.
QString warehouseIdOf(const QString &path);

// Writes the PNG into the folder as "<safe name>.png". An earlier QR code of
// the same warehouse there is replaced; any other file is left alone and the
// name gets " (2)", " (3)", ... Gives the path written, or the failure's text.
platform::Result<QString> savePng(const QByteArray &png, const QString &folder, const QString &nickname,
                                  const QString &warehouseId);

} // namespace warehouse_qr
