/*
 * Builds the gallery sections that show the look of the design system: colour swatches, the text
 * weights and logo lettering, the glyph icons and the brand pictures. Each build function returns
 * a new widget tree, assembled with the row, column, specimen and caption helpers. Swatch paints
 * its own card, and the other tiles are QLabels carrying a font or a pixmap. The functions share
 * no state, so they can be called in any order and as often as needed.
 */
#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/gallery_widgets.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace design::gallery {
namespace {

// A fixed 150x112 card: the colour fills a 64 px band at the top, with the name and the ARGB value
// lettered below it.
class Swatch : public QWidget {
public:
    Swatch(QRgb argb, QString name) : m_argb(argb), m_name(std::move(name)) { setFixedSize(150, 112); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // The rectangle is inset by half a pixel so the 1 px outline stroked later falls on whole
        // pixels instead of blurring across two.
        card.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 10, 10);
        p.fillPath(card, Qt::white);
        p.save();
        // Clipping to the rounded card keeps the checks and the colour band inside its rounded
        // corners. restore() lifts the clip before the outline is drawn.
        p.setClipPath(card);
        // checks under translucent colours
        for (int y = 0; y < 64; y += 8)
            for (int x = 0; x < width(); x += 8)
                if (((x + y) / 8) % 2) p.fillRect(x, y, 8, 8, QColor(0xEE, 0xEE, 0xEE));
        // Painted over the checks, so a colour with alpha below 0xFF, such as hintDark at 0x7F,
        // lets the checks show through and reads as translucent.
        p.fillRect(QRect(0, 0, width(), 64), palette::color(m_argb));
        p.restore();
        p.setPen(QPen(palette::color(palette::dividerGrey), 1));
        p.drawPath(card);
        p.setPen(palette::color(palette::textDark));
        p.setFont(fonts::font(13, 500));
        p.drawText(QRect(10, 70, width() - 20, 20), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        p.setPen(palette::color(palette::mutedGrey));
        p.setFont(fonts::font(11));
        // The value is padded to 8 hex digits and upper-cased, and then the "0X" prefix is put
        // back to lower case. For example, 0xFF263A96 becomes "0xff263a96", then "0XFF263A96",
        // then "0xFF263A96".
        p.drawText(QRect(10, 88, width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("0x%1").arg(m_argb, 8, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")));
    }

private:
    QRgb m_argb;
    QString m_name;
};

// The default colour is the same value as palette::textDark. The transparent background keeps the
// label from painting over its parent.
QLabel *text(const QString &value, const QFont &font, const QString &color = QStringLiteral("#131313")) {
    auto *label = new QLabel(value);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// Draws a 30 px glyph centred on a 56x56 grey tile. The fixed 96 px width keeps every tile in a
// row the same width, however long its caption is.
QWidget *glyphTile(const Glyph &glyph, const QString &name, QRgb color = palette::primaryBlue) {
    auto *icon = new QLabel;
    icon->setPixmap(glyphPixmap(glyph, palette::color(color), 30));
    icon->setFixedSize(56, 56);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: #F5F5F5; border-radius: 10px;"));
    auto *box = specimen(icon, name);
    box->setFixedWidth(96);
    return box;
}

// Scales the cached brand picture to fit size with its shape kept, so a picture that is not square
// leaves grey margins on the tile.
QWidget *imageTile(const char *path, const QString &name, QSize size) {
    auto *image = new QLabel;
    image->setFixedSize(size);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(brand::pixmap(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setStyleSheet(QStringLiteral("background: #F5F5F5; border-radius: 10px;"));
    return specimen(image, name);
}

} // namespace

// Lays out 13 colours seven to a row, so the grid has 7 in the first row and 6 in the second.
QWidget *buildPaletteSection() {
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    const struct { QRgb c; const char *name; } colours[] = {
        {palette::primaryBlue, "Azul principal"},   {palette::errorRed, "Vermelho de erro"},
        {palette::warningOrange, "Laranja de aviso"}, {palette::successGreen, "Verde de sucesso"},
        {palette::textDark, "Texto"},               {palette::hintDark, "Dica (50 %)"},
        {palette::secondaryGrey, "Cinza secundário"}, {palette::idleBorderGrey, "Borda inativa"},
        {palette::idleIconGrey, "Ícone inativo"},     {palette::lightSurface, "Superfície clara"},
        {palette::mobileInputFill, "Fundo móvel"},    {palette::dividerGrey, "Divisória"},
        {palette::mutedGrey, "Cinza discreto"},
    };
    int i = 0;
    for (const auto &c : colours) {
        // The grid cell comes from the index: i / 7 gives the row and i % 7 the column. For
        // example, i = 9 goes to row 1, column 2.
        layout->addWidget(new Swatch(c.c, QString::fromUtf8(c.name)), i / 7, i % 7);
        ++i;
    }
    // Column 7 is never filled. Its stretch takes up any spare width, which keeps the swatches
    // packed against the left edge.
    layout->setColumnStretch(7, 1);
    return grid;
}

// Shows the same sentence at 20 px in each of the four Poppins weights, each with its caption, and
// then the two lines of logo lettering.
QWidget *buildTypographySection() {
    QList<QWidget *> lines;
    const struct { int weight; const char *name; } weights[] = {
        {400, "Poppins 400 · Normal"}, {500, "Poppins 500 · Médio"}, {600, "Poppins 600 · Seminegrito"},
        {700, "Poppins 700 · Negrito"}};
    for (const auto &w : weights)
        lines << row({text(QStringLiteral("Fretes publicados, em andamento e finalizados"), fonts::font(20, w.weight)),
                      caption(QString::fromUtf8(w.name))},
                     18);
    auto *logo = new QWidget;
    auto *logoColumn = new QVBoxLayout(logo);
    // The 6 px top margin sets the logo lettering off from the last weight row above it.
    logoColumn->setContentsMargins(0, 6, 0, 0);
    logoColumn->setSpacing(0);
    logoColumn->addWidget(text(QStringLiteral("DROVANA"), fonts::logoFont(40), QStringLiteral("#263A96")));
    logoColumn->addWidget(text(QStringLiteral("TRANSPORTADORA"), fonts::logoFont(16), QStringLiteral("#FFB23F")));
    lines << specimen(logo, QStringLiteral("Fonte do logotipo"));
    return column(lines, 10);
}

// Two rows of nine tiles each. Tiles in the first row use the default primary blue, and most tiles
// in the second row are given their own colour.
QWidget *buildIconsSection() {
    return column({
        row({glyphTile(glyphs::idCard, QStringLiteral("F2C2 · CPF")),
             glyphTile(glyphs::moneyBill, QStringLiteral("F0D6 · preço")),
             glyphTile(glyphs::eyeSlash, QStringLiteral("F070 · oculto")),
             glyphTile(glyphs::eye, QStringLiteral("F06E · visível")),
             glyphTile(glyphs::routeMarker, QStringLiteral("F358 · rota")),
             glyphTile(glyphs::parcel, QStringLiteral("F466 · carga")),
             glyphTile(glyphs::truck, QStringLiteral("F0D1 · caminhão")),
             glyphTile(glyphs::lnrE889, QStringLiteral("E889 · CNPJ")),
             glyphTile(glyphs::lnrE867, QStringLiteral("E867 · CEP"))},
            12),
        row({glyphTile(glyphs::logout, QStringLiteral("sair"), palette::errorRed),
             glyphTile(glyphs::widgetsOutlined, QStringLiteral("widgets"), palette::idleIconGrey),
             glyphTile(glyphs::speechBubble, QStringLiteral("balão"), palette::hintDark),
             glyphTile(glyphs::forwardChevron, QStringLiteral("seta")),
             glyphTile(glyphs::addAPhoto, QStringLiteral("foto"), palette::secondaryGrey),
             glyphTile(glyphs::brokenImage, QStringLiteral("inválida"), palette::secondaryGrey),
             glyphTile(glyphs::warningTriangle, QStringLiteral("atenção"), palette::warningOrange),
             glyphTile(glyphs::infoCircle, QStringLiteral("informação"), palette::warningOrange),
             glyphTile(glyphs::dangerOctagon, QStringLiteral("erro"), palette::warningOrange)},
            12),
    });
}

// Every picture is shown in a 96x96 tile, apart from the trucks, which get 96x118.
QWidget *buildBrandImagesSection() {
    return row({imageTile(brand::kDrovanaIcon, QStringLiteral("drovana_icon"), {96, 96}),
                imageTile(brand::kHouseIcon, QStringLiteral("house_icon"), {96, 96}),
                imageTile(brand::kSupportChatIcon, QStringLiteral("suporte"), {96, 96}),
                imageTile(brand::kLogo, QStringLiteral("logo"), {96, 96}),
                imageTile(brand::kLogoBlue, QStringLiteral("logo_azul"), {96, 96}),
                imageTile(brand::kTrucks, QStringLiteral("caminhoes_web"), {96, 118}),
                imageTile(brand::kPersonPlaceholder, QStringLiteral("usuario"), {96, 96}),
                imageTile(brand::kCompanyPlaceholder, QStringLiteral("empresa"), {96, 96}),
                imageTile(brand::kChatBackground, QStringLiteral("chat_background"), {96, 96})},
               14);
}

} // namespace design::gallery
