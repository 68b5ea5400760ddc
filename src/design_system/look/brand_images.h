#pragma once

#include <QPixmap>
#include <QRect>
#include <QStringList>

class QPainter;
class QWidget;

// The brand and placeholder pictures, bundled as resources under the paths the
// screens use. They are the project's own simple artwork.
namespace design::brand {

inline constexpr const char *kDrovanaIcon = ":/packages/drovana_design_system/lib/assets/icons/drovana_icon.png";
inline constexpr const char *kHouseIcon = ":/packages/drovana_design_system/lib/assets/icons/house_icon.png";
// The support button's picture: a generic chat icon of our own.
inline constexpr const char *kSupportChatIcon = ":/packages/drovana_design_system/lib/assets/icons/whatsapp.png";
inline constexpr const char *kLogo = ":/packages/drovana_design_system/lib/assets/images/logo.png";
inline constexpr const char *kLogoBlue = ":/packages/drovana_design_system/lib/assets/images/logo_azul.png";
inline constexpr const char *kTrucks = ":/packages/drovana_design_system/lib/assets/images/caminhoes_web.png";
inline constexpr const char *kPersonPlaceholder = ":/packages/drovana_design_system/lib/assets/images/usuario.png";
inline constexpr const char *kCompanyPlaceholder = ":/packages/drovana_design_system/lib/assets/images/empresa.png";
inline constexpr const char *kChatBackground = ":/packages/drovana_design_system/lib/assets/images/chat_background.png";

// Every picture above, in that order.
QStringList allImagePaths();

// The picture at path; cached by the pixmap cache.
QPixmap pixmap(const char *path);

// The picture at path scaled down to fit box, its shape kept (never scaled
// up); cached by the pixmap cache per box. The source is not kept, so a
// large picture drawn small costs only its drawn size.
QPixmap fitted(const char *path, const QSize &box);

// Starts fitting the start pages' pictures for the primary screen on a
// worker thread, so the first paint finds them ready instead of decoding
// and scaling them itself. Needs the application; harmless to call again.
void prepareStartPageArt();

// The trucks and the logo of the start pages (login, sign-up), over whatever
// the page painted on its left half.
void paintStartPageArt(QPainter &painter, const QWidget *page);

// Where paintStartPageArt draws the logo; the pages letter the name under it.
inline QRect startPageLogoRect() { return QRect(20, 10, 180, 180); }

} // namespace design::brand
