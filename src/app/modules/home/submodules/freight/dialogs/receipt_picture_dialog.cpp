/*
 * Shows the driver's signed receipt photo in a closable overlay. The dialog decodes the given
 * bytes into an image and hands it to a square view. The view centres the image and shrinks it to
 * fit 2 pixels inside its border, and when decoding gave no image it draws a placeholder icon and
 * text instead. open places a new dialog on the context's overlay host as a dismissible layer, and
 * the close button closes whichever layer contains the dialog.
 */
#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ReceiptPictureView::ReceiptPictureView(QImage image, QWidget *parent) : QWidget(parent), _image(std::move(image)) {
    // The view may shrink to 300 pixels a side and grow to at most 600, and it starts at 600.
    setMinimumSize(kLeast, kLeast);
    setMaximumSize(kSide, kSide);
    resize(kSide, kSide);
}

// The square the photo is shown in: as large as the view allows, up to kSide.
QRect ReceiptPictureView::squareRect() const {
    // Centres the largest square that fits: a 600x400 view gives a 400-pixel square at x 100, y 0.
    const int side = qMin(width(), height());
    return QRect(QPoint((width() - side) / 2, (height() - side) / 2), QSize(side, side));
}

QRect ReceiptPictureView::pictureRect() const {
    if (_image.isNull()) return {};
    const QRect square = squareRect();
    QSize size = _image.size();
    // 2 pixels are kept free on each side for the border.
    const QSize room(square.width() - 4, square.height() - 4); // inside the border
    // Only oversize images are scaled, keeping their aspect: a 1200x800 photo in a 596-pixel room
    // becomes 596x397, while a 200x100 one stays 200x100.
    if (size.width() > room.width() || size.height() > room.height()) size.scale(room, Qt::KeepAspectRatio);
    // The leftover room is split evenly, so the scaled photo sits centred inside the square.
    return QRect(square.topLeft() + QPoint((square.width() - size.width()) / 2, (square.height() - size.height()) / 2), size);
}

void ReceiptPictureView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(squareRect());
    if (_image.isNull()) {
        // A freight without a receipt photo opens the dialog too.
        const QRectF iconRect(square.left(), square.center().y() - 60, square.width(), 60);
        design::paintGlyph(p, iconRect, design::glyphs::brokenImage, design::palette::color(design::palette::idleIconGrey), 56);
        p.setPen(design::palette::color(design::palette::hintDark));
        p.setFont(design::fonts::font(14, 500));
        p.drawText(QRectF(square.left(), square.center().y() + 10, square.width(), 30), Qt::AlignCenter,
                   QStringLiteral("Foto do canhoto indisponível."));
    } else {
        p.drawImage(pictureRect(), _image);
    }
    p.setPen(QPen(design::palette::color(design::palette::primaryBlue), 1.5));
    p.setBrush(Qt::NoBrush);
    // The square is inset by half of the 1.5-pixel pen so that the whole stroke falls inside it.
    p.drawRect(square.adjusted(0.75, 0.75, -0.75, -0.75));
}

ReceiptPictureDialog::ReceiptPictureDialog(QByteArray photo, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *title = design::styledLabel(QStringLiteral("Foto do Canhoto"), design::label_styles::panelTitle, this);
    header->addWidget(title);
    header->addStretch();
    _close = new design::SimpleIconButton({.iconColor = design::palette::color(design::palette::textDark),
                                           .icon = design::glyphs::close,
                                           .onTap = [this] { design::LayerHandle::containing(this).close(); }},
                                          this);
    header->addWidget(_close);
    layout->addLayout(header);
    // QImage::fromData gives a null image for empty or undecodable bytes, and the view then paints
    // its placeholder.
    _view = new ReceiptPictureView(QImage::fromData(photo), this);
    // Stretch 1 gives the view the height left under the header, and the view shrinks toward 300
    // in a short window.
    layout->addWidget(_view, 1, Qt::AlignHCenter);
}

design::LayerHandle ReceiptPictureDialog::open(const QWidget *context, const QByteArray &photo) {
    // The dialog is created without a parent and handed to the overlay host; dismissible lets a
    // tap outside close it.
    return design::OverlayHost::of(context)->open(new ReceiptPictureDialog(photo), {.dismissible = true});
}

void ReceiptPictureDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Paints the dialog's white card with 12-pixel corners behind its children.
    p.drawRoundedRect(rect(), 12, 12);
}
