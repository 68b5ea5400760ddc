#pragma once

#include <QObject>
#include <QString>

namespace design {

class ValidatedTextField;

// The text of a field, shared between the field and the form that owns it.
// Text set here from code is shown as it is: no mask, no filter, no red look.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QObject *parent = nullptr) : QObject(parent) {}
    explicit TextController(QString text, QObject *parent = nullptr) : QObject(parent), m_text(std::move(text)) {}

    QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    // Every change, typed or set from code.
    void textChanged(const QString &text);
    // Only changes made through setText.
    void textSetByCode(const QString &text);

private:
    friend class ValidatedTextField;
    void updateFromField(const QString &text);

    QString m_text;
};

// The focus of one field, for the form: move the focus to a field (the first
// wrong one when saving) and follow it.
class FocusHandle : public QObject {
    Q_OBJECT
public:
    explicit FocusHandle(QObject *parent = nullptr) : QObject(parent) {}

    bool hasFocus() const { return m_hasFocus; }
    void requestFocus() { Q_EMIT focusRequested(); }
    void unfocus() { Q_EMIT unfocusRequested(); }

Q_SIGNALS:
    void focusChanged(bool hasFocus);
    void focusRequested();
    void unfocusRequested();

private:
    friend class ValidatedTextField;
    void setHasFocus(bool hasFocus);

    bool m_hasFocus = false;
};

} // namespace design
