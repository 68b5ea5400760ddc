/*
 * Draws the pickup-warehouse row in one of three states and forwards the user's presses to the
 * callbacks in Inputs. setState rebuilds the row's children from scratch, so the dropdown and
 * button pointers change with each call. Choice shows a drop-down of names plus a "+" button;
 * Register and Failed show a single wide button whose label tells them apart.
 */
#include "app/modules/home/submodules/freight/pages/pickup_warehouse_row.h"

#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"

#include <QHBoxLayout>

using namespace design;

PickupWarehouseRow::PickupWarehouseRow(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    // The height is fixed at 60, the height every child uses.
    setFixedSize(m_in.width, 60);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    // The row starts as the Register button until the caller supplies warehouses.
    setState(State::Register);
}

QStringList PickupWarehouseRow::names() const { return m_state == State::Choice ? m_names : QStringList(); }

void PickupWarehouseRow::setState(State state, const QList<core::WarehouseModel> &warehouses,
                                  const QString &selectedId) {
    m_state = state;
    // Every child, including the stretch item, is deleted, so pointers from dropdown() or button()
    // taken before this call no longer point to live widgets.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_dropdown = nullptr;
    m_button = nullptr;
    m_names.clear();
    if (state == State::Choice) {
        QString selected;
        for (const core::WarehouseModel &w : warehouses) {
            m_names.append(w.nome);
            // With an empty selectedId nothing is shown as selected and the hint appears; if
            // several warehouses share the id, the last one's name is shown.
            if (!selectedId.isEmpty() && w.id == selectedId) selected = w.nome;
        }
        // With the default widths the drop-down (310), spacing (10) and "+" (60) take 380 of the
        // row's 400; the stretch fills the rest.
        m_dropdown = new IconDropdownButtonWeb({.height = 60,
                                                .width = qreal(m_in.dropdownWidth),
                                                .items = m_names,
                                                .hint = QStringLiteral("Selecionar Galpão"),
                                                .value = selected,
                                                .onChanged =
                                                    [this](const QString &name) {
                                                        // Each callback is optional; an unset one makes the
                                                        // press do nothing.
                                                        if (m_in.onChoose) m_in.onChoose(name);
                                                    }},
                                               this);
        m_layout->addWidget(m_dropdown);
        auto *add = new IconFilledButton({.height = 60,
                                          .width = 60,
                                          .fillColor = palette::color(palette::warningOrange),
                                          .iconSize = 26,
                                          .icon = glyphs::add,
                                          .onTap = [this]() -> QCoro::Task<void> {
                                              if (m_in.onAdd) m_in.onAdd();
                                              co_return;
                                          }},
                                         this);
        add->setObjectName(QStringLiteral("newWarehouseButton"));
        if (!m_in.addToolTip.isEmpty()) add->setToolTip(m_in.addToolTip);
        m_layout->addWidget(add);
        m_layout->addStretch(1);
        return;
    }
    m_button = new StandardButton({.label = state == State::Failed ? QStringLiteral("Cadastrar novo galpão")
                                                                   : QStringLiteral("Cadastrar Galpão"),
                                   .height = 60,
                                   .width = qreal(m_in.width),
                                   .fontSize = 15,
                                   .onPressed =
                                       [this, state] {
                                           // The state is captured when the button is built, so
                                           // the caller can tell a press after a failed read from
                                           // a plain registration.
                                           if (m_in.onRegister) m_in.onRegister(state);
                                       }},
                                  this);
    m_layout->addWidget(m_button);
}
