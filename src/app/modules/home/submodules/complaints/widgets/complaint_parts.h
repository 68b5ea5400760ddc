#pragma once

#include "core/models/apps/complaint_model.h"
#include "design_system/look/icons.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <exception>

class QLabel;

namespace complaints {

// Status of a complaint as the viewer shows it: text and colour.
QString statusText(const core::ComplaintModel &complaint);
QColor statusColor(const core::ComplaintModel &complaint);

// The text of a failure for a toast or a panel, with secrets masked.
QString errorTextOf(const std::exception &e);

inline constexpr design::Glyph kArrowDown{design::GlyphFont::Material, 0xE313};     // keyboard_arrow_down
inline constexpr design::Glyph kArrowLeft{design::GlyphFont::Material, 0xE5E0};     // arrow_back_ios
inline constexpr design::Glyph kChat{design::GlyphFont::Material, 0xE0B7};          // chat

// A dialog's rounded panel in one fill colour.
class DialogPanel : public QWidget {
public:
    explicit DialogPanel(QColor fill, QWidget *parent = nullptr) : QWidget(parent), _fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor _fill;
};

QLabel *textLabel(const QString &text, int size, int weight, QRgb color, QWidget *parent);
// A title at the left and a down-arrow button that runs onClose at the right.
QWidget *titleRow(const QString &title, design::Callback onClose, QWidget *parent);

} // namespace complaints
