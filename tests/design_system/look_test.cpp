/*
 * Tests the look layer: registration of the bundled fonts and the copying of font files into a
 * cache folder, glyph availability and glyph pixmaps, image tinting, brand images and their cached
 * fitting, palette alpha, and the scroll bar style sheet. It also tests ScrollBarClearance, which
 * shortens a scroll bar that passes under a floating widget. The widget tests show real widgets
 * and read back geometry, style sub-control rectangles and grabbed pixels.
 */
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/look/theme.h"
#include "design_system/widgets/shared/scroll_bar_clearance.h"
#include "support/widget_snapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;

TEST(Look, BundledFacesRegisterUnderTheirFamilies) {
    // ASSERT stops the test if registration fails, since every family check below depends on it; a
    // second call must also return true.
    ASSERT_TRUE(fonts::registerFonts());
    EXPECT_TRUE(fonts::registerFonts());  // a second call is harmless
    for (int weight : {400, 500, 600, 700}) {
        // Each of the four weights must resolve to a Poppins family at the requested pixel size.
        const QFont f = fonts::font(16, weight);
        EXPECT_TRUE(QFontInfo(f).family().startsWith(QStringLiteral("Poppins"))) << weight;
        EXPECT_EQ(f.pixelSize(), 16);
    }
    EXPECT_TRUE(QFontInfo(fonts::logoFont(30)).family().startsWith(QStringLiteral("Montserrat")));
}

TEST(Look, BundledFacesAreCopiedOnceAndWholeIntoTheCacheFolder) {
    QTemporaryDir dir;
    const QString resource = QStringLiteral(":/drovana/fonts/Poppins_400Regular.ttf");
    QFile original(resource);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // An unreadable path reads as an empty array, which never equals the resource's bytes.
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // Another version's copy stays: a program still running may be reading it.
    QFile other(dir.filePath(QStringLiteral("Poppins_400Regular-0123456789abcdef.ttf")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString copy = fonts::fileInFolder(resource, dir.path());
    ASSERT_TRUE(copy.startsWith(dir.path())) << copy.toStdString();
    EXPECT_EQ(read(copy), bytes);
    EXPECT_TRUE(other.exists());
    // A second call returns the same path, so the copy is reused rather than made again.
    EXPECT_EQ(fonts::fileInFolder(resource, dir.path()), copy);

    // Cut short (a crash mid-write by an older version): written whole again.
    {
        // QSaveFile commits a copy holding only the first 100 bytes in place of the whole one.
        QSaveFile cut(copy);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(100));
        ASSERT_TRUE(cut.commit());
    }
    // The next call must hand back a file with the full bytes again.
    EXPECT_EQ(read(fonts::fileInFolder(resource, dir.path())), bytes);

    // No folder can be made there: the resource serves.
    QFile blocker(dir.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file named "arquivo" stands where the folder would be, so "arquivo/fonts" cannot be
    // created and the resource path itself is returned.
    EXPECT_EQ(fonts::fileInFolder(resource, blocker.fileName() + QStringLiteral("/fonts")), resource);
}

TEST(Look, EveryNamedGlyphIsInItsFont) {
    const Glyph named[] = {
        glyphs::idCard, glyphs::moneyBill, glyphs::eyeSlash, glyphs::eye, glyphs::routeMarker, glyphs::parcel,
        glyphs::truck, glyphs::lnrE889, glyphs::lnrE867, glyphs::logout, glyphs::widgetsOutlined,
        glyphs::speechBubble, glyphs::forwardChevron, glyphs::addAPhoto, glyphs::brokenImage,
        glyphs::warningTriangle, glyphs::locationOff, glyphs::infoCircle, glyphs::dangerOctagon, glyphs::close,
        glyphs::arrowBack, glyphs::send, glyphs::deleteOutline, glyphs::edit, glyphs::search, glyphs::add,
        glyphs::notifications,
    };
    for (const Glyph &g : named)
        EXPECT_TRUE(glyphAvailable(g)) << "font " << int(g.font) << " U+" << std::hex << uint(g.codePoint);
}

TEST(Look, GlyphPixmapIsDrawnInTheGivenColour) {
    // Size 32 at device pixel ratio 1.0 gives a 32 by 32 image.
    const QImage image = glyphPixmap(glyphs::idCard, palette::color(palette::errorRed), 32, 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    int inked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels are compared, because antialiased edges are blended; each
            // must be errorRed ignoring alpha, and more than 50 must be inked.
            if (c.alpha() == 255) {
                ++inked;
                EXPECT_EQ(c.rgb(), QColor::fromRgba(palette::errorRed).rgb());
            }
        }
    EXPECT_GT(inked, 50);
}

TEST(Look, TintKeepsShapeAndChangesColour) {
    QImage source(4, 1, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(1, 0, QColor(10, 200, 30, 255));
    // The result is converted to ARGB32 before it is read; a transparent pixel stays transparent
    // and an opaque one takes the tint colour exactly, whatever its own colour was.
    const QImage out = tinted(source, QColor(0x26, 0x3A, 0x96)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.pixelColor(1, 0), QColor(0x26, 0x3A, 0x96));
}

TEST(Look, EveryBrandImageLoadsFromItsAssetPath) {
    const QStringList paths = brand::allImagePaths();
    // Nine brand images, each under the design system's asset prefix, loadable, and at least 96
    // pixels wide.
    ASSERT_EQ(paths.size(), 9);
    for (const QString &path : paths) {
        EXPECT_TRUE(path.startsWith(QStringLiteral(":/packages/drovana_design_system/lib/assets/"))) << qPrintable(path);
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << qPrintable(path);
        EXPECT_GE(image.width(), 96) << qPrintable(path);
    }
}

// A picture drawn small is kept at its drawn size, never larger than it is.
TEST(Look, AFittedBrandImageKeepsItsShapeAndOnlyItsDrawnSize) {
    // Worked numbers for the 900 by 1100 source: a 461 height gives 900 * 461 / 1100 = 377 wide,
    // and a 300 width gives 1100 * 300 / 900 = 366 high, each rounded down.
    const QSize source = QImage(QString::fromLatin1(brand::kTrucks)).size();  // portrait, 900x1100
    const struct { QSize box, expected; } cases[] = {
        {{683, 461}, {377, 461}},    // the height limits
        {{300, 1000}, {300, 366}},   // the width limits
        {{2000, 2000}, source},      // never scaled up
    };
    for (const auto &c : cases) {
        const QPixmap fitted = brand::fitted(brand::kTrucks, c.box);
        EXPECT_EQ(fitted.size(), c.expected) << c.box.width() << "x" << c.box.height();
        // A second call for the same box returns a pixmap with the same cache key, so each box is
        // scaled once and then reused.
        EXPECT_EQ(brand::fitted(brand::kTrucks, c.box).cacheKey(), fitted.cacheKey()) << "scaled once per box";
    }
    // A missing resource gives a null pixmap rather than failing.
    EXPECT_TRUE(brand::fitted(":/no/such/picture.png", {10, 10}).isNull());
}

TEST(Look, StartPageArtFittedAheadPaintsAsIfFittedThere) {
    QWidget page;
    page.resize(1000, 700);
    const auto paint = [&page] {
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        brand::paintStartPageArt(p, &page);
        return image;
    };
    // The cache is cleared before each paint, so the first paint uses the art prepared ahead and
    // the second fits it during the paint; the two images must be equal.
    QPixmapCache::clear();
    brand::prepareStartPageArt();
    const QImage ahead = paint();
    QPixmapCache::clear(); // fitted by the paint itself this time
    EXPECT_EQ(ahead, paint());
}

TEST(Look, PaletteKeepsAlphaOfTranslucentRoles) {
    EXPECT_EQ(palette::color(palette::hintDark).alpha(), 0x7F);
    EXPECT_EQ(palette::color(palette::mobileInputFill).alpha(), 0xB2);
    // 0.2 of 255 is 51.
    EXPECT_EQ(palette::atOpacity(palette::primaryBlue, 0.2).alpha(), 51);
}

// The look's scroll bar, under a screen's own sheet for its scroll area as the
// screens have: thin, no arrow buttons, a rounded handle over the light track
// (never the platform's bevelled frame), beside the content, not over it.
TEST(Look, ScrollBarIsThinRoundedWithoutArrowsAndBesideTheContent) {
    QWidget window;
    window.setStyleSheet(scrollBarStyleSheet());
    QScrollArea scroll(&window);
    scroll.setStyleSheet("QScrollArea { background: transparent; }");
    // The bar is forced on, so it takes its width beside the content even before the content's
    // height is known.
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll.setWidgetResizable(true);
    auto *content = new QLabel(QString("linha\n").repeated(60));
    scroll.setWidget(content);
    scroll.setGeometry(0, 0, 300, 200);
    window.resize(300, 200);
    window.show();

    QScrollBar *bar = scroll.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), kScrollBarThickness);
    // The content is at most the area width less the bar's thickness, so the bar sits beside the
    // content, not over it.
    EXPECT_LE(content->width(), scroll.width() - kScrollBarThickness) << "the bar never covers the content";

    for (const auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(testing_support::scrollBarPart(bar, control).isEmpty()) << control;
    const QRect handle = testing_support::scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    ASSERT_FALSE(handle.isEmpty());
    EXPECT_EQ(handle.top(), 0) << "no arrow button above the handle";

    const QImage image = bar->grab().toImage();
    const QRgb handleColour = QColor::fromRgba(palette::idleBorderGrey).rgb();
    // The handle's centre has the idle border grey, while its top-left pixel differs because the
    // corner is rounded away.
    EXPECT_EQ(image.pixelColor(handle.center()).rgb(), handleColour);
    EXPECT_NE(image.pixelColor(handle.topLeft()).rgb(), handleColour) << "the handle's corners are rounded";
    // With the value at 0 the handle sits at the top, so a pixel 3 rows above the bottom of the
    // middle column shows the bare lightSurface track.
    EXPECT_EQ(image.pixelColor(bar->width() / 2, bar->height() - 3).rgb(), QColor::fromRgba(palette::lightSurface).rgb());
}

// A button floating over an area's corner: a bar that reaches under it, even
// one of a list built after the watch began, stops 8 pixels before it, and has
// its whole length back once moved away; a bar beside it keeps its length.
TEST(Look, ScrollBarsStopBeforeAWidgetFloatingOverTheirEnd) {
    QWidget window;
    window.setStyleSheet(scrollBarStyleSheet());
    window.resize(400, 300);
    QWidget area(&window);
    area.setGeometry(window.rect());
    QWidget floating(&window);
    // A 40 by 40 widget 16 pixels from the right and bottom edges of a 400 by 300 window, at x 344
    // and y 244.
    floating.setGeometry(400 - 16 - 40, 300 - 16 - 40, 40, 40);
    ScrollBarClearance clearance(&area, &floating, 8);
    window.show();

    // Built inside the area once the watch is on, as a section's lists are.
    auto *page = new QWidget(&area);
    page->setGeometry(area.rect());
    auto *list = new QScrollArea(page);
    list->setWidget(new QLabel(QString(QStringLiteral("linha\n")).repeated(60)));
    list->setGeometry(0, 0, 380, 300);  // its bar passes under the button
    auto *beside = new QScrollArea(page);
    beside->setWidget(new QLabel(QString(QStringLiteral("linha\n")).repeated(60)));
    beside->setGeometry(0, 0, 150, 300);
    page->show();
    // Processing events lets the clearance see the lists and scroll bars added after it was made,
    // as well as their geometry.
    QCoreApplication::processEvents();

    const auto drawnInWindow = [&](QScrollBar *bar, QStyle::SubControl part) {
        const QRect drawn = testing_support::scrollBarPart(bar, part);
        return QRect(bar->mapTo(&window, drawn.topLeft()), drawn.size());
    };
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Scrolling to the maximum puts the handle at the end of the groove, the place nearest the
    // button.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The groove's last row is 244 - 8 - 1 = 235, leaving rows 236 to 243, 8 pixels, clear above
    // the button's top row.
    EXPECT_EQ(drawnInWindow(bar, QStyle::SC_ScrollBarGroove).bottom(), floating.geometry().top() - 8 - 1);
    EXPECT_FALSE(drawnInWindow(bar, QStyle::SC_ScrollBarSlider).intersects(floating.geometry()))
        << "the handle at the end stays above the button";
    // The narrow list's bar lies left of the button, so its groove keeps the bar's full height.
    EXPECT_EQ(drawnInWindow(beside->verticalScrollBar(), QStyle::SC_ScrollBarGroove).height(),
              beside->verticalScrollBar()->height());

    // At 300 wide the list's bar moves left of the button's x of 344, so its clearance drops to 0
    // and the groove returns to full height.
    list->setGeometry(0, 0, 300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(ScrollBarClearance::clearanceOf(bar), 0);
    EXPECT_EQ(drawnInWindow(bar, QStyle::SC_ScrollBarGroove).height(), bar->height());
}
