#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace design {

// Short messages over the whole window, one at a time: a new toast replaces
// the one on screen. Create one per use with any widget of the window:
//
//   design::CustomToast(this).errorToast(result.error());
class CustomToast {
public:
    explicit CustomToast(const QWidget *context) : m_context(const_cast<QWidget *>(context)) {}

    // Always "Copiado para a área de transferência!"; for copies to the clipboard.
    void standardToast();
    void errorToast(const QString &message);
    void successToast(const QString &message);
    void warningToast(const QString &message);

private:
    QPointer<QWidget> m_context;
};

} // namespace design
