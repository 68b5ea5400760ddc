#pragma once

#include "design_system/overlay/overlay_host.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace design {
class SimpleIconButton;
}

// The area that shows the receipt photo: centred, scaled down to fit when
// larger, never enlarged, inside a thin blue border.
class ReceiptPictureView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 600;
    explicit ReceiptPictureView(QImage image, QWidget *parent = nullptr);

    bool hasPicture() const { return !_image.isNull(); }
    // Where the photo is drawn, in the view's coordinates (empty without one).
    QRect pictureRect() const;
    QSize sizeHint() const override { return QSize(kSide, kSide); }
    // A short window gets a smaller square; the photo scales into it.
    QSize minimumSizeHint() const override { return QSize(kLeast, kLeast); }
    static constexpr int kLeast = 300;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRect squareRect() const;

    QImage _image;
};

// The photo of the signed delivery receipt the driver sent.
class ReceiptPictureDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptPictureDialog(QByteArray photo, QWidget *parent = nullptr);

    // Opens the dialog over the window of context; a tap outside closes it.
    static design::LayerHandle open(const QWidget *context, const QByteArray &photo);

    ReceiptPictureView *pictureView() const { return _view; }
    design::SimpleIconButton *closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ReceiptPictureView *_view;
    design::SimpleIconButton *_close;
};
