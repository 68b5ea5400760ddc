#pragma once

#include "core/models/apps/driver_model.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class FreightController;
class HomeController;

namespace design {
class StandardButton;
class SimpleIconButton;
} // namespace design

// A driver linked to one of the company's freights: picture, name, CNPJ,
// e-mail, phone and vehicle; and, when the driver's current freight is the
// company's, the unlinking after a confirmation. Opened from a freight, the
// opener makes that freight the driver's current freight, so the unlinking
// acts on the freight being looked at.
class DriverDetailsDialog : public QWidget {
    Q_OBJECT
public:
    DriverDetailsDialog(core::DriverModel driver, std::shared_ptr<HomeController> home,
                        std::shared_ptr<FreightController> freights, QWidget *parent = nullptr);

    // Opens the dialog over the window of context; a tap outside closes it.
    static DriverDetailsDialog *open(const QWidget *context, const core::DriverModel &driver,
                                     std::shared_ptr<HomeController> home, std::shared_ptr<FreightController> freights,
                                     std::function<void()> onClosed = {});

    // "Tara: " value: a point and exactly two decimals, then " Kg".
    static QString tareText(double tare);
    // The confirmation's message.
    static QString unlinkQuestion(const core::DriverModel &driver);

    const core::DriverModel &driver() const { return _driver; }
    // "Desvincular do frete"; nullptr when the freight is not the company's.
    design::StandardButton *unlinkButton() const { return _unlink; }
    design::SimpleIconButton *closeButton() const { return _close; }
    QStringList vehicleRows() const;
    // Taller than 470 so the six 40-pixel vehicle rows are not squeezed.
    QSize sizeHint() const override { return {600, 560}; }

    // Opens the confirmation.
    void askToUnlink();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    core::DriverModel _driver;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<FreightController> _freights;
    design::StandardButton *_unlink = nullptr;
    design::SimpleIconButton *_close = nullptr;
    QWidget *_table = nullptr;
};
