#pragma once

#include "core/models/apps/warehouse_model.h"

#include <QImage>
#include <QWidget>

namespace design {
class IconFilledButton;
class SimpleIconButton;
} // namespace design

// The square that draws a warehouse's QR code: its document id, version 5,
// level L, with the blue logo in the middle, inside a thin blue border.
class WarehouseQrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 300;
    static constexpr int kVersion = 5;

    explicit WarehouseQrCodeView(QString content, QWidget *parent = nullptr);

    // Modules per side; 0 when the content cannot be encoded (an empty id).
    int moduleCount() const { return m_modules; }
    // What the area shows, one image pixel per point; null when there is no code.
    QImage capture() const;
    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintCode(QPainter &painter) const;

    QString m_content;
    int m_modules = 0;
    QVector<bool> m_dark;  // row by row
};

// Shows a warehouse's QR code and saves it as a PNG in the Downloads folder.
// Stays open after saving; the close icon closes it.
class WarehouseQrCodeDialog : public QWidget {
    Q_OBJECT
public:
    explicit WarehouseQrCodeDialog(core::WarehouseModel warehouse, QWidget *parent = nullptr);

    // Opens the dialog over the window of context; the host owns it.
    static WarehouseQrCodeDialog *open(const QWidget *context, const core::WarehouseModel &warehouse);

    const core::WarehouseModel &warehouse() const { return _warehouse; }
    WarehouseQrCodeView *qrCodeView() const { return _qrCode; }
    design::IconFilledButton *downloadButton() const { return _download; }
    design::SimpleIconButton *closeButton() const { return _close; }
    QSize sizeHint() const override { return QSize(380, 470); }

    // "Baixar": the PNG file, and the toast that tells where it went.
    void download();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    core::WarehouseModel _warehouse;
    WarehouseQrCodeView *_qrCode = nullptr;
    design::IconFilledButton *_download = nullptr;
    design::SimpleIconButton *_close = nullptr;
};
