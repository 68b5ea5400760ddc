#pragma once

#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/text_rules/field_kind.h"
#include "design_system/text_rules/field_look.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace design::text_rules {
class MaskValidator;
}

namespace design {

enum class TrailingAction { None, PasswordEye, Search };

// What a member of the family fixes about its field.
struct TextFieldSpec {
    text_rules::FieldKind kind = text_rules::FieldKind::Text;
    QSize size{};
    QString hint{};
    Glyph icon{};                 // codePoint 0: no leading icon
    qreal fontSize = 16;
    QRgb idleIconColor = palette::idleIconGrey;
    int iconGapAfter = 16;
    bool mobile = false;
    QString suffix{};
    bool readOnly = false;
    int maxLines = 1;
    int maxCharacters = -1;       // a multi-line field cuts a longer paste; -1: no limit
    TrailingAction trailing = TrailingAction::None;
    bool autofocus = false;
    QString label{};              // shown above the field
    bool counter = false;       // "typed/200" under the field
    QColor textColor = palette::color(palette::textDark);
    Qt::InputMethodHints inputHints = Qt::ImhNone;
};

// What the form hands to a field.
struct TextFieldHooks {
    TextController *controller = nullptr;  // none: the field keeps its own
    FocusHandle *focusNode = nullptr;      // none: the field keeps its own
    Callback onTap{};
    TextCallback onSubmitted{};
    TextCallback onChanged{};
    AsyncCallback onSearch{};
};

// The common frame of the text-field family: a rounded box with a leading
// icon, the editor, an optional suffix, eye or search button, and the look of
// the idle, focused and wrong states. The rule of the field's kind runs on
// every edit by the user; text set through the controller is shown as it is.
class ValidatedTextField : public QWidget {
    Q_OBJECT
public:
    ValidatedTextField(TextFieldSpec fieldSpec, TextFieldHooks hooks, QWidget *parent = nullptr);
    ~ValidatedTextField() override;

    const TextFieldSpec &fieldSpec() const { return m_spec; }
    TextController *controller() const { return m_controller; }
    FocusHandle *focusNode() const { return m_focus; }
    QString text() const;

    bool hasError() const { return m_hasError; }
    bool obscureText() const { return m_obscureText; }
    bool isFocusedLook() const;
    text_rules::FieldLook look() const;

    // The editor: a line edit for one line, a plain-text edit for more.
    QWidget *editor() const { return m_editor; }
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_plain; }
    // The eye or search button (nullptr when the field has none).
    QWidget *trailingButton() const { return m_trailing; }
    // The "typed/200" text under a field with a counter ("" without one).
    QString counterText() const;
    // The bordered box, without the label above or the counter below.
    QRect fieldRect() const;
    // Lines the text takes at the editor's width (1 when empty), counted up
    // to one more than maxLines; a growing field shows up to maxLines of them
    // before it scrolls.
    int textLineCount() const;

    // Flips between "*" and clear text.
    void makePasswordVisible();

Q_SIGNALS:
    void hasErrorChanged(bool hasError);

protected:
    // A tap on the field; the picker fields open their picker instead.
    virtual void tapped();
    // The picker fields: the keys that open a picker (see text_rules::opensPicker) call tapped().
    virtual bool opensPickerOnKeys() const { return false; }

    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLineEdit();
    void buildTextEdit();
    void layoutChildren();
    bool grows() const;
    void fitHeightToText();
    void userEdited(const QString &text);
    void plainTextEdited();
    void showTextFromCode(const QString &text);
    void submit();
    QCoro::Task<void> search();
    QRect iconRect() const;
    int leftInset() const;
    int rightInset() const;

    TextFieldSpec m_spec;
    TextFieldHooks m_hooks;
    QPointer<TextController> m_controller;
    QPointer<FocusHandle> m_focus;
    QWidget *m_editor = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    text_rules::MaskValidator *m_validator = nullptr;
    QWidget *m_trailing = nullptr;
    QString m_plainBefore;
    bool m_hasError = false;
    bool m_obscureText = true;
    bool m_focused = false;
    bool m_settingFromCode = false;
    bool m_shownOnce = false;
};

} // namespace design
