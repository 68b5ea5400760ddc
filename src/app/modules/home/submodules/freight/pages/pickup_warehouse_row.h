#pragma once

#include "core/models/apps/warehouse_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace design {
class IconDropdownButtonWeb;
class StandardButton;
} // namespace design

// Where the freight forms take their pickup warehouse: while the company has
// none, or its list could not be read, one wide button that registers one;
// otherwise a drop-down of the warehouses' names and an orange "+" that
// registers another. The form decides what a registration opens.
class PickupWarehouseRow : public QWidget {
    Q_OBJECT
public:
    enum class State { Register, Failed, Choice };

    struct Inputs {
        int width = 400;
        int dropdownWidth = 310;
        QString addToolTip;
        std::function<void(const QString &name)> onChoose;
        // The wide button's press, with the state it was shown in.
        std::function<void(State shown)> onRegister;
        // The "+" beside the drop-down.
        std::function<void()> onAdd;
    };

    explicit PickupWarehouseRow(Inputs inputs, QWidget *parent = nullptr);

    // The drop-down (Choice) lists the warehouses' names, showing the one
    // whose id is selectedId.
    void setState(State state, const QList<core::WarehouseModel> &warehouses = {}, const QString &selectedId = {});

    State state() const { return m_state; }
    // The names the drop-down offers; none in the other states.
    QStringList names() const;
    design::IconDropdownButtonWeb *dropdown() const { return m_dropdown; }
    design::StandardButton *button() const { return m_button; }

private:
    Inputs m_in;
    State m_state = State::Register;
    QStringList m_names;
    QHBoxLayout *m_layout = nullptr;
    design::IconDropdownButtonWeb *m_dropdown = nullptr;
    design::StandardButton *m_button = nullptr;
};
