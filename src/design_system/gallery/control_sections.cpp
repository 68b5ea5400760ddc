/*
 * Builds the gallery blocks for buttons, switches with dropdowns, and the image picker tile. Each
 * public builder creates its components with fixed sizes and palette colors, wraps each in
 * specimen() with a caption and arranges them with row() and column(). Standard buttons show a
 * success toast through CustomToast when pressed. Switches write their own changed value back, so
 * they act as controlled inputs. Image tiles receive PNG bytes made by pngBytes from a brand
 * pixmap, or bytes that are not an image. The builders keep no state; adding the components to the
 * helpers' layouts makes them children of the returned widget.
 */
#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/gallery_widgets.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/buttons/title_switch_button_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/mobile/buttons/icon_dropdown_button_mobile.h"
#include "design_system/widgets/shared/choice_box.h"

#include <QBuffer>
#include <QPointer>

namespace design::gallery {
namespace {
using namespace palette;

// Makes a 150×40 StandardButton whose press shows a success toast quoting its label. The inputs
// are given twice: the constructor call has no onPressed, because the handler needs a guard on the
// button, and the button only exists after construction. setInputs then repeats every field and
// adds the callback, so a size or color change must be made in both lists to keep them in step.
QWidget *standard(const QString &label, QRgb fill, QRgb text) {
    auto *button = new StandardButton({.label = label, .height = 40, .width = 150, .fillColor = color(fill),
                                       .textColor = color(text), .fontSize = 14, .radius = 10});
    // QPointer turns null once the button is destroyed. The callback tests it before using the
    // button as the toast's anchor, instead of trusting a raw pointer that may already be deleted.
    QPointer<StandardButton> guard(button);
    button->setInputs({.label = label, .height = 40, .width = 150, .fillColor = color(fill), .textColor = color(text),
                       .fontSize = 14, .radius = 10, .onPressed = [guard, label] {
                           if (guard) CustomToast(guard).successToast(QStringLiteral("\"%1\" pressionado").arg(label));
                       }});
    return button;
}

// Encodes a brand pixmap as PNG into an in-memory array. QBuffer writes straight into bytes, so no
// file is involved. The boolean from save is not checked, and callers receive the array as it
// stands.
QByteArray pngBytes(const char *path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    brand::pixmap(path).save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Lays out two rows. The first holds four standard buttons, one per role color, each captioned
// with its meaning. The second holds the icon buttons. The three SimpleIconButtons share a nested
// row with spacing 10 under one caption, so they read as a single family.
QWidget *buildButtonsSection() {
    auto *iconAndLabel = new IconFilledButton({.label = QStringLiteral("Novo frete"), .height = 50, .width = 200,
                                               .fillColor = color(primaryBlue), .textColor = Qt::white,
                                               .iconColor = Qt::white, .fontSize = 15, .iconSize = 20, .radius = 10,
                                               .icon = glyphs::add});
    // An empty label with width equal to height (50×50) gives a square, icon-only button.
    auto *iconOnly = new IconFilledButton({.label = QString(), .height = 50, .width = 50, .fillColor = color(warningOrange),
                                           .textColor = color(textDark), .iconColor = color(textDark), .fontSize = 14,
                                           .iconSize = 22, .radius = 10, .icon = glyphs::search});
    auto *truck = new IconFilledButton({.label = QStringLiteral("Vincular motorista"), .height = 50, .width = 220,
                                        .fillColor = color(successGreen), .textColor = Qt::white, .iconColor = Qt::white,
                                        .fontSize = 14, .iconSize = 18, .radius = 10, .icon = glyphs::truck});
    // Only the width is set here; every other input keeps its default member value.
    auto *signOut = new OutlinedIconButton({.width = 250});
    // The radius of 50 is larger than half of the 40 px side.
    auto *round = new SimpleIconButton({.height = 40, .width = 40, .fillColor = color(primaryBlue), .iconColor = Qt::white,
                                        .borderColor = Qt::transparent, .iconSize = 20, .radius = 50,
                                        .icon = glyphs::send, .tooltip = QStringLiteral("Enviar")});
    auto *back = new SimpleIconButton({.height = 40, .width = 40, .fillColor = Qt::transparent, .iconColor = color(mutedGrey),
                                       .borderColor = color(idleBorderGrey), .iconSize = 20, .radius = 8,
                                       .icon = glyphs::arrowBack, .tooltip = QStringLiteral("Voltar")});
    // atOpacity(errorRed, 0.12) gives a faint red fill behind a full-strength red icon, unlike the
    // transparent back button beside it.
    auto *closeButton = new SimpleIconButton({.height = 40, .width = 40, .fillColor = atOpacity(errorRed, 0.12),
                                              .iconColor = color(errorRed), .borderColor = Qt::transparent,
                                              .iconSize = 20, .radius = 8, .icon = glyphs::close,
                                              .tooltip = QStringLiteral("Sair")});
    return column({
        row({specimen(standard(QStringLiteral("Salvar"), primaryBlue, white), QStringLiteral("Azul · ação")),
             specimen(standard(QStringLiteral("Excluir"), errorRed, white), QStringLiteral("Vermelho · destrutivo")),
             specimen(standard(QStringLiteral("Recarregar"), warningOrange, textDark), QStringLiteral("Laranja · secundário")),
             specimen(standard(QStringLiteral("Manter"), successGreen, white), QStringLiteral("Verde · confirmar"))}),
        row({specimen(iconAndLabel, QStringLiteral("IconFilledButton")), specimen(iconOnly, QStringLiteral("Só ícone")),
             specimen(truck, QStringLiteral("Com ícone de caminhão")), specimen(signOut, QStringLiteral("OutlinedIconButton")),
             specimen(row({round, back, closeButton}, 10), QStringLiteral("SimpleIconButton"))}),
    });
}

// The switches show both states and both variants. On TitleSwitchButtonWeb the callback is
// attached to its inner switchButton(), but the new value is written to the titled wrapper through
// setValue.
QWidget *buildSwitchesAndDropdownsSection() {
    // Controlled switches: the gallery keeps their values, as a screen would.
    auto *off = new GenericSwitchButtonWeb(false, nullptr);
    // Each switch is created with no parent; row() reparents it when adding it to its layout.
    off->setOnChanged([off](bool v) { off->setValue(v); });
    auto *on = new GenericSwitchButtonWeb(true, nullptr);
    on->setOnChanged([on](bool v) { on->setValue(v); });
    auto *titled = new TitleSwitchButtonWeb(QStringLiteral("Carga com seguro"), true, nullptr);
    titled->switchButton()->setOnChanged([titled](bool v) { titled->setValue(v); });
    auto *titledOff = new TitleSwitchButtonWeb(QStringLiteral("Rastreamento obrigatório"), false, nullptr);
    titledOff->switchButton()->setOnChanged([titledOff](bool v) { titledOff->setValue(v); });

    // Both dropdowns share this list and the same hint, so they differ only by the pick made on
    // the second one.
    const QStringList cargo = {QStringLiteral("Batida"), QStringLiteral("Paletizada"), QStringLiteral("Granel"),
                               QStringLiteral("Refrigerada")};
    auto *hint = new IconDropdownButtonWeb({.height = 60, .width = 300, .items = cargo,
                                            .hint = QStringLiteral("Tipo de carga"), .fontSize = 15});
    auto *chosen = new IconDropdownButtonWeb({.height = 60, .width = 300, .items = cargo,
                                              .hint = QStringLiteral("Tipo de carga"), .fontSize = 15});
    // The index is zero-based, so 1 selects the second entry of cargo. The other dropdown stays
    // unpicked and shows its hint.
    chosen->choiceBox()->activated(1);  // as if the user had picked "Paletizada"
    // The mobile dropdown takes its width and hint as plain arguments rather than an inputs
    // struct.
    auto *mobile = new IconDropdownButtonMobile(300, QStringLiteral("Atraso"), nullptr);
    return column({
        row({specimen(row({off, on}, 12), QStringLiteral("GenericSwitchButtonWeb")),
             specimen(titled, QStringLiteral("TitleSwitchButtonWeb · ligado")),
             specimen(titledOff, QStringLiteral("TitleSwitchButtonWeb · desligado"))}),
        row({specimen(hint, QStringLiteral("IconDropdownButtonWeb · dica")),
             specimen(chosen, QStringLiteral("IconDropdownButtonWeb · escolhido")),
             specimen(mobile, QStringLiteral("IconDropdownButtonMobile"))}),
    });
}

// Three tiles of equal size, 240×170, show the picker's three states: no bytes, valid PNG bytes
// from brand::kTrucks, and bytes that do not decode as an image.
QWidget *buildImageTileSection() {
    auto *empty = new AddImageButtonWeb({.height = 170, .width = 240, .label = QStringLiteral("Logo da empresa"),
                                         .fontSize = 14});
    auto *image = new AddImageButtonWeb({.height = 170, .width = 240, .label = QStringLiteral("CPF, RG ou CNH - Frente"),
                                         .fontSize = 14, .imageBytes = pngBytes(brand::kTrucks)});
    // Plain text bytes stand in the image field so the tile renders its invalid-image state for
    // the "Imagem inválida" caption.
    auto *broken = new AddImageButtonWeb({.height = 170, .width = 240, .label = QStringLiteral("CPF, RG ou CNH - Verso"),
                                          .fontSize = 14, .imageBytes = QByteArrayLiteral("not a picture")});
    return row({specimen(empty, QStringLiteral("Sem imagem")), specimen(image, QStringLiteral("Com imagem")),
                specimen(broken, QStringLiteral("Imagem inválida"))});
}

} // namespace design::gallery
