#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ReceiptPictureView::ReceiptPictureView(QImage image, QWidget *parent) : QWidget(parent), _image(std::move(image)) {
    setFixedSize(kSide, kSide);
}

QRect ReceiptPictureView::pictureRect() const {
    if (_image.isNull()) return {};
    QSize size = _image.size();
    const QSize room(kSide - 4, kSide - 4); // inside the border
    if (size.width() > room.width() || size.height() > room.height()) size.scale(room, Qt::KeepAspectRatio);
    return QRect(QPoint((kSide - size.width()) / 2, (kSide - size.height()) / 2), size);
}

void ReceiptPictureView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_image.isNull()) {
        // A freight without a receipt photo opens the dialog too.
        const QRectF iconRect(0, kSide / 2.0 - 60, kSide, 60);
        design::paintGlyph(p, iconRect, design::glyphs::brokenImage, design::palette::color(design::palette::idleIconGrey), 56);
        p.setPen(design::palette::color(design::palette::hintDark));
        p.setFont(design::fonts::font(14, 500));
        p.drawText(QRectF(0, kSide / 2.0 + 10, kSide, 30), Qt::AlignCenter, QStringLiteral("Foto do canhoto indisponível."));
    } else {
        p.drawImage(pictureRect(), _image);
    }
    p.setPen(QPen(design::palette::color(design::palette::primaryBlue), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.75, 0.75, kSide - 1.5, kSide - 1.5));
}

ReceiptPictureDialog::ReceiptPictureDialog(QByteArray photo, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *title = new design::TextLabel(QStringLiteral("Foto do Canhoto"), this);
    title->setFont(design::fonts::font(20, 600));
    title->setStyleSheet(QStringLiteral("color: #131313;"));
    header->addWidget(title);
    header->addStretch();
    _close = new design::SimpleIconButton({.iconColor = design::palette::color(design::palette::textDark),
                                           .icon = design::glyphs::close,
                                           .onTap = [this] { design::LayerHandle::containing(this).close(); }},
                                          this);
    header->addWidget(_close);
    layout->addLayout(header);
    _view = new ReceiptPictureView(QImage::fromData(photo), this);
    layout->addWidget(_view, 0, Qt::AlignCenter);
}

design::LayerHandle ReceiptPictureDialog::open(const QWidget *context, const QByteArray &photo) {
    return design::OverlayHost::of(context)->open(new ReceiptPictureDialog(photo), {.dismissible = true});
}

void ReceiptPictureDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 12, 12);
}
