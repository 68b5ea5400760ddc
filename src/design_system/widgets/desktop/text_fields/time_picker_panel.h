#pragma once

#include <QTime>
#include <QWidget>

class QSpinBox;

namespace design {

class StandardButton;

// The time picker shown as an in-window layer: hours and minutes on a
// 24-hour clock, with "Cancelar" and "OK".
class TimePickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TimePickerPanel(QTime initialTime, QWidget *parent = nullptr);

    QSpinBox *hourBox() const { return m_hour; }
    QSpinBox *minuteBox() const { return m_minute; }
    StandardButton *okButton() const { return m_ok; }
    StandardButton *cancelButton() const { return m_cancel; }
    QTime selectedTime() const;

    QSize sizeHint() const override { return {330, 320}; }

Q_SIGNALS:
    void picked(const QTime &time);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *) override;
    // Enter confirms the time, or cancels from "Cancelar".
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSpinBox *m_hour;
    QSpinBox *m_minute;
    StandardButton *m_cancel;
    StandardButton *m_ok;
};

} // namespace design
