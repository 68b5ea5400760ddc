/*
 * Draws a warehouse's QR code and saves it as a PNG. WarehouseQrCodeView encodes its content once,
 * in the constructor, into a row-by-row grid of dark flags; paintCode then draws that grid both on
 * screen and into the image capture() returns. The dialog builds a view for the warehouse id.
 * download() encodes the capture as PNG, asks for the downloads folder and saves the file through
 * warehouse_qr, stopping with an error toast at the first failing step and ending with a toast
 * giving the path.
 */
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"

#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_file.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "platform/desktop/downloads_folder.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <qrencode.h>

using namespace design;

namespace {

const QString kNotConverted =
    QStringLiteral("Não foi possível converter o QR Code em imagem!\nPor favor, entre em contato com o suporte.");
const QString kQrDownloadFailed = QStringLiteral("Erro ao baixar QR Code.\nErro:  ");
const QString kQrDownloaded = QStringLiteral("O QR code foi baixado. Caminho para o arquivo: ");
// The border pen is 1.5 pixels wide; the logo is a 40-pixel square.
constexpr qreal kBorder = 1.5;
constexpr int kLogoSide = 40;
// White space around the modules, so scanners find the code's edge.
constexpr int kQuietZone = 10;
constexpr Glyph kQrDownloadIcon{GlyphFont::Material, 0xE2C4};  // file_download

} // namespace

WarehouseQrCodeView::WarehouseQrCodeView(QString content, QWidget *parent) : QWidget(parent), m_content(std::move(content)) {
    setObjectName(QStringLiteral("warehouseQrCode"));
    setFixedSize(kSide, kSide);
    const QByteArray utf8 = m_content.toUtf8();
    // With empty content no code is made: m_modules stays 0, only the border is painted, and
    // capture() returns a null image.
    if (utf8.isEmpty()) return;
    // The version is the smallest used: a longer id moves to a bigger symbol instead of failing.
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), kVersion, QR_ECLEVEL_L);
    if (!code) return;
    m_modules = code->width;
    m_dark.resize(m_modules * m_modules);
    // Only the lowest bit of each libqrencode byte marks a dark module; the other bits are
    // ignored.
    for (int i = 0; i < m_modules * m_modules; ++i) m_dark[i] = code->data[i] & 1;
    QRcode_free(code);
}

void WarehouseQrCodeView::paintCode(QPainter &p) const {
    // The box is inset by half the pen width, so the 1.5-pixel stroke stays inside the 300-pixel
    // square.
    const QRectF box(kBorder / 2, kBorder / 2, kSide - kBorder, kSide - kBorder);
    p.fillRect(QRect(0, 0, kSide, kSide), Qt::white);
    if (m_modules > 0) {
        // Whole pixels per module keep the edges sharp.
        const int room = kSide - 2 * int(std::ceil(kBorder)) - 2 * kQuietZone;
        // At least one pixel per module, once the modules outnumber the room.
        const int module = std::max(1, room / m_modules);
        const int side = module * m_modules;
        const int origin = (kSide - side) / 2;
        const QColor dark = palette::color(palette::textDark);
        for (int y = 0; y < m_modules; ++y)
            for (int x = 0; x < m_modules; ++x)
                if (m_dark[y * m_modules + x]) p.fillRect(origin + x * module, origin + y * module, module, module, dark);
        // The logo is drawn after the modules, covering the centre 40 by 40 pixels.
        const QRect logo((kSide - kLogoSide) / 2, (kSide - kLogoSide) / 2, kLogoSide, kLogoSide);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(logo, brand::pixmap(brand::kLogoBlue));
    }
    // Antialiasing is turned on only for the border, after the modules were filled as whole-pixel
    // squares.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::color(palette::primaryBlue), kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

void WarehouseQrCodeView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCode(p);
}

QImage WarehouseQrCodeView::capture() const {
    if (m_modules == 0) return {};
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    // A ratio of 1 makes the image exactly 300 by 300 pixels whatever the screen scaling.
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    QPainter p(&image);
    paintCode(p);
    p.end();
    return image;
}

WarehouseQrCodeDialog::WarehouseQrCodeDialog(core::WarehouseModel warehouse, QWidget *parent)
    : QWidget(parent), _warehouse(std::move(warehouse)) {
    setObjectName(QStringLiteral("warehouseQrCodeDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 12, 28);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    _close = new SimpleIconButton({.iconColor = palette::color(palette::textDark),
                                   .iconSize = 24,
                                   .icon = glyphs::close,
                                   .tooltip = QStringLiteral("Fechar"),
                                   .onTap = [this] { LayerHandle::containing(this).close(); }},
                                  this);
    top->addWidget(_close);
    layout->addLayout(top);
    layout->addSpacing(4);

    // The code holds the warehouse's id.
    _qrCode = new WarehouseQrCodeView(_warehouse.id, this);
    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 0, 12, 0);
    codeRow->addWidget(_qrCode, 0, Qt::AlignCenter);
    layout->addLayout(codeRow);
    layout->addSpacing(28);

    _download = new IconFilledButton({.label = QStringLiteral("Baixar"),
                                      .height = 45,
                                      .width = 180,
                                      .fillColor = palette::color(palette::successGreen),
                                      .fontSize = 16,
                                      .iconSize = 22,
                                      .icon = kQrDownloadIcon,
                                      .onTap = [this]() -> QCoro::Task<void> {
                                          // download runs to its end before this task completes.
                                          download();
                                          co_return;
                                      }},
                                     this);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 12, 0);
    buttonRow->addWidget(_download, 0, Qt::AlignCenter);
    layout->addLayout(buttonRow);
    layout->addStretch(1);
}

WarehouseQrCodeDialog *WarehouseQrCodeDialog::open(const QWidget *context, const core::WarehouseModel &warehouse) {
    auto *dialog = new WarehouseQrCodeDialog(warehouse);
    // Tapping outside closes it; it is centred, and nothing runs on close.
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = {}});
    return dialog;
}

void WarehouseQrCodeDialog::download() {
    const QByteArray png = warehouse_qr::encodePng(_qrCode->capture(), _warehouse.id);
    if (png.isEmpty()) {
        CustomToast(this).errorToast(kNotConverted);
        return;
    }
    const QString folder = platform::desktop::DownloadsFolder::current().saveFolder();
    if (folder.isEmpty()) {
        CustomToast(this).errorToast(kQrDownloadFailed + QStringLiteral("nenhuma pasta de downloads disponível"));
        return;
    }
    // On success the value is the file's path; on failure the error text is appended to the
    // message.
    const auto saved = warehouse_qr::savePng(png, folder, _warehouse.nome, _warehouse.id);
    if (!saved) {
        CustomToast(this).errorToast(kQrDownloadFailed + saved.error());
        return;
    }
    CustomToast(this).successToast(kQrDownloaded + QDir::toNativeSeparators(saved.value()));
}

void WarehouseQrCodeDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    // The same 20-pixel rounded white card as the form.
    p.fillPath(path, Qt::white);
}
