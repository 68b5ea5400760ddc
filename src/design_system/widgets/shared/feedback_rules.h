#pragma once

#include "design_system/look/icons.h"
#include "design_system/widgets/shared/handler_type.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

// The rules of the feedback components, apart from any widget so they can be
// checked directly.
namespace design::rules {

// Where the loading dialog's panel sits in a window of the given size.
QRect loadingPanelRect(const QSize &window, bool hasTitle);

// The loading dialog's escape hatch: the first ten taps on the panel do
// nothing, the eleventh closes it. One counter per dialog.
class LoadingTapCounter {
public:
    // Records a tap; true when this tap closes the dialog.
    bool tap() {
        if (m_taps >= 10) return true;
        ++m_taps;
        return false;
    }
    int taps() const { return m_taps; }

private:
    int m_taps = 0;
};

// Width of the message panel's button: 160 stands for 80 % of the window.
int messageButtonWidth(qreal requested, int windowWidth);

// The icon of a message panel, by the kind's position.
Glyph handlerIcon(HandlerType type);

enum class ToastKind { standard, error, success, warning };

// Everything a toast shows. Default values are the toast layer's own look,
// which each kind below overrides.
struct ToastStyle {
    QColor fill = QColor(0, 0, 0, 222);  // black at 87 %
    QColor textColor = Qt::white;
    int fontSize = 14;
    int radius = 10;
    int paddingX = 8;
    int paddingY = 4;
    int margin = 50;
    Qt::Alignment position = Qt::AlignCenter;
    int raise = 0;  // lift above the aligned position, in pixels
};

ToastStyle toastStyle(ToastKind kind);
// The text of a toast: the standard toast always says the copy succeeded.
QString toastText(ToastKind kind, const QString &message);
// The toast's rectangle for a content (text plus padding) of contentSize.
QRect toastRect(const QSize &window, const QSize &contentSize, const ToastStyle &style);

// What the picture tile shows for the bytes it was given.
enum class ImageTileState { addPhoto, image, broken };
ImageTileState imageTileState(const QByteArray &bytes);

} // namespace design::rules
