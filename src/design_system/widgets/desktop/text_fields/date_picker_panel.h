#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLabel;

namespace design {

class StandardButton;

// The date picker shown as an in-window layer: a heading, the chosen date,
// a month calendar in Portuguese limited to [firstDate, lastDate], and the
// "Cancelar" and "OK" buttons.
class DatePickerPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QDate firstDate;
        QDate lastDate;
        QDate initialDate;
        QString helpText{};  // "" for the standard heading
    };

    explicit DatePickerPanel(Options options, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }
    StandardButton *okButton() const { return m_ok; }
    StandardButton *cancelButton() const { return m_cancel; }
    QString headingText() const;
    // The blue band behind the heading and the chosen date.
    int bandHeight() const;

    QSize sizeHint() const override { return {360, 470}; }

Q_SIGNALS:
    void picked(const QDate &date);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showSelection();
    void greyDaysOutOfRange(int year, int month);

    QLabel *m_heading;
    QLabel *m_selection;
    QCalendarWidget *m_calendar;
    StandardButton *m_cancel;
    StandardButton *m_ok;
};

} // namespace design
