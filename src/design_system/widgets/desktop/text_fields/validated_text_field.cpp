/*
 * Builds the shared text-field widget: a painted rounded box holding a QLineEdit or a multi-line
 * editor, with an optional leading icon, suffix, label above, counter below and an eye or search
 * button. The constructor picks the editor from maxLines and kind, makes the button, and then
 * layoutChildren places everything inside fieldRect using the left and right insets. User edits
 * reach userEdited from the editor's signals, and multi-line edits pass through plainTextEdited's
 * filtering first; userEdited updates the error state, the controller and onChanged. Text set by
 * code arrives through showTextFromCode with the validator and filters bypassed. An event filter
 * on the editor tracks focus for the painted look and sends taps and picker keys to the virtual
 * tapped().
 */
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

#include "design_system/look/fonts.h"
#include "design_system/text_rules/field_rules.h"
#include "design_system/text_rules/mask_validator.h"
#include "design_system/text_rules/picker_rules.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace design {
namespace {

using text_rules::FieldKind;

// Leading-icon box and its distance from the box's left edge; leftInset adds iconGapAfter to these
// two.
constexpr int kIconSize = 20;
constexpr int kIconGapBefore = 16;
constexpr int kEyeSize = 18;
constexpr int kEyeRightGap = 20;
constexpr int kSearchSize = 22;
// Label strip plus gap above the box, and the counter strip below it; fieldRect takes both out of
// the widget's height.
constexpr int kLabelHeight = 24;
constexpr int kLabelGap = 4;
constexpr int kCounterHeight = 22;

// The eye and search buttons: a glyph in the field's icon colour.
class GlyphButton : public QWidget {
public:
    // The widget is 8 px larger than the glyph in each direction. Glyph and colour are read
    // through callbacks, so an update() after the field changes state is enough to redraw it
    // right.
    GlyphButton(int size, std::function<Glyph()> glyph, std::function<QColor()> color, Callback onPressed,
                QWidget *parent)
        : QWidget(parent), m_size(size), m_glyph(std::move(glyph)), m_color(std::move(color)),
          m_onPressed(std::move(onPressed)) {
        setCursor(Qt::PointingHandCursor);
        // With no focus policy, pressing the button leaves focus in the editor, so the field keeps
        // its focused look.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(size + 8, size + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, QRectF(rect()), m_glyph(), m_color(), m_size);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Fires only when the left button is released inside the button, so a press dragged off
        // does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
            m_onPressed();
    }

private:
    int m_size;
    std::function<Glyph()> m_glyph;
    std::function<QColor()> m_color;
    Callback m_onPressed;
};

// Multi-line editor; Enter submits instead of starting a line when asked to.
class FieldTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    Callback onEnter;

protected:
    // Modifiers are not checked, so Shift+Enter submits too. When onEnter is empty, both Enter
    // keys reach the editor as line breaks.
    void keyPressEvent(QKeyEvent *event) override {
        if (onEnter && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            onEnter();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// These four kinds get no mask validator on their line edit; every other kind gets a
// MaskValidator.
bool usesValidator(FieldKind kind) {
    switch (kind) {
    case FieldKind::Email:
    case FieldKind::Password:
    case FieldKind::Text:
    case FieldKind::Limited: return false;
    default: return true;
    }
}

// Transparent base and window let the box painted by the field show through the editor; the
// selection is primary blue at 35% opacity.
void styleEditorPalette(QWidget *editor, const QColor &textColor) {
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, textColor);
    pal.setColor(QPalette::PlaceholderText, palette::color(palette::hintDark));
    pal.setColor(QPalette::Highlight, palette::atOpacity(palette::primaryBlue, 0.35));
    pal.setColor(QPalette::HighlightedText, textColor);
    editor->setPalette(pal);
}

} // namespace

ValidatedTextField::ValidatedTextField(TextFieldSpec fieldSpec, TextFieldHooks hooks, QWidget *parent)
    : QWidget(parent), m_spec(std::move(fieldSpec)), m_hooks(std::move(hooks)) {
    setFixedSize(m_spec.size);
    setAttribute(Qt::WA_Hover);
    // A controller or focus handle from the hooks belongs to the form; otherwise one is created as
    // a child of this widget. The destructor tells the two cases apart by parent.
    m_controller = m_hooks.controller ? m_hooks.controller : new TextController(this);
    m_focus = m_hooks.focusNode ? m_hooks.focusNode : new FocusHandle(this);

    // Limited always gets the multi-line editor, even with maxLines 1.
    if (m_spec.maxLines > 1 || m_spec.kind == FieldKind::Limited) buildTextEdit();
    else buildLineEdit();
    // The filter lets eventFilter see the editor's focus, key and mouse events.
    m_editor->installEventFilter(this);
    // Focus given to the field itself is passed on to the editor.
    setFocusProxy(m_editor);
    setFocusPolicy(Qt::StrongFocus);

    if (m_spec.trailing == TrailingAction::PasswordEye) {
        m_trailing = new GlyphButton(
            kEyeSize, [this] { return m_obscureText ? glyphs::eyeSlash : glyphs::eye; }, [this] { return look().icon; },
            [this] { makePasswordVisible(); }, this);
    } else if (m_spec.trailing == TrailingAction::Search) {
        m_trailing = new GlyphButton(
            kSearchSize, [] { return glyphs::search; }, [this] { return look().icon; }, [this] { search(); }, this);
    }

    // Text set through the controller is shown without running the kind's rules or calling
    // onChanged.
    connect(m_controller, &TextController::textSetByCode, this, &ValidatedTextField::showTextFromCode);
    connect(m_focus, &FocusHandle::focusRequested, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    connect(m_focus, &FocusHandle::unfocusRequested, this, [this] { m_editor->clearFocus(); });
    // Text the controller held before this connection produced no signal, so it is shown here.
    if (!m_controller->text().isEmpty()) showTextFromCode(m_controller->text());
    // Runs after the trailing button exists, because rightInset and the button's position depend
    // on m_trailing.
    layoutChildren();
}

ValidatedTextField::~ValidatedTextField() {
    // The editor goes before the handle hears of its focus loss.
    if (m_editor) m_editor->removeEventFilter(this);
    // Only a handle owned by the form is told that focus is gone; a handle the field created is
    // destroyed with it.
    if (m_focus && m_focus->parent() != this) m_focus->setHasFocus(false);
}

void ValidatedTextField::buildLineEdit() {
    m_line = new QLineEdit(this);
    m_editor = m_line;
    m_line->setFrame(false);
    m_line->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_line->setFont(fonts::font(m_spec.fontSize));
    m_line->setPlaceholderText(m_spec.hint);
    m_line->setReadOnly(m_spec.readOnly);
    m_line->setInputMethodHints(m_spec.inputHints);
    styleEditorPalette(m_line, m_spec.textColor);
    // The obscured password shows "*" for every character.
    m_line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; "
                                         "lineedit-password-character: 42; }"));
    // The eye field starts obscured, which matches m_obscureText starting true.
    if (m_spec.trailing == TrailingAction::PasswordEye) m_line->setEchoMode(QLineEdit::Password);
    if (usesValidator(m_spec.kind)) {
        m_validator = new text_rules::MaskValidator(m_spec.kind, m_line);
        m_line->setValidator(m_validator);
    }
    // textEdited fires only for user edits, not for setText, so text from code never reaches
    // userEdited.
    connect(m_line, &QLineEdit::textEdited, this, &ValidatedTextField::userEdited);
    // With a validator set, QLineEdit emits returnPressed only when the input is acceptable, so
    // Enter on such a field submits nothing in that case.
    connect(m_line, &QLineEdit::returnPressed, this, &ValidatedTextField::submit);
}

void ValidatedTextField::buildTextEdit() {
    auto *edit = new FieldTextEdit(this);
    m_plain = edit;
    m_editor = edit;
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFont(fonts::font(m_spec.fontSize));
    edit->setPlaceholderText(m_spec.hint);
    edit->setReadOnly(m_spec.readOnly);
    // Tab moves focus instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    edit->setInputMethodHints(m_spec.inputHints);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A zero document margin lines the text up with the inset set in layoutChildren.
    edit->document()->setDocumentMargin(0);
    edit->viewport()->setAutoFillBackground(false);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    styleEditorPalette(edit, m_spec.textColor);
    styleEditorPalette(edit->viewport(), m_spec.textColor);
    // The chat input sends on Enter and never takes a line break from it.
    if (m_spec.kind != FieldKind::Limited) edit->onEnter = [this] { submit(); };
    connect(edit, &QPlainTextEdit::textChanged, this, &ValidatedTextField::plainTextEdited);
    // Connected after plainTextEdited, and Qt calls slots in connection order, so the height is
    // fitted to the already filtered text.
    if (grows()) connect(edit, &QPlainTextEdit::textChanged, this, &ValidatedTextField::fitHeightToText);
}

// The chat input starts one line high and grows with its text; the fixed
// multi-line field of the mobile forms keeps its size.
bool ValidatedTextField::grows() const { return m_plain && m_spec.maxLines > 1 && m_spec.kind != FieldKind::Limited; }

// With no multi-line editor, or before layout gives the editor a width, the count is 1.
int ValidatedTextField::textLineCount() const {
    if (!m_plain) return 1;
    // The width the editor lays its text out at, with no scroll bar beside it.
    const qreal width = m_plain->contentsRect().width();
    if (width <= 0) return 1;
    QTextOption option = m_plain->document()->defaultTextOption();
    // Past maxLines the field only scrolls, so the count stops there: a long
    // text costs no more than a few lines.
    const int enough = m_spec.maxLines + 1;
    // Example with maxLines 4 (enough 5) and three paragraphs of two lines each: 2 + 2 gives 4,
    // the third block stops after one line, and the result is 5.
    int lines = 0;
    for (QTextBlock block = m_plain->document()->begin(); block.isValid() && lines < enough; block = block.next()) {
        // Uses the editor's font and default text option, so wrapping matches what the editor
        // shows.
        QTextLayout layout(block.text(), m_plain->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid() && lines + blockLines < enough; line = layout.createLine()) {
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        // An empty paragraph still counts as one line.
        lines += qMax(1, blockLines);
    }
    return qBound(1, lines, enough);
}

// Example: spec height 48, line spacing 20 and 3 lines give 48 + 2 × 20 = 88. More than maxLines
// lines still gives the height of maxLines.
void ValidatedTextField::fitHeightToText() {
    const int lines = qMin(textLineCount(), m_spec.maxLines);
    const int lineHeight = QFontMetrics(m_plain->font()).lineSpacing();
    const int wanted = m_spec.size.height() + (lines - 1) * lineHeight;
    // The new height triggers resizeEvent, but the width has not changed, so fitHeightToText does
    // not run again from there.
    if (height() != wanted) setFixedHeight(wanted);
    // Everything fits: no line may stay scrolled out of sight from before the growth.
    if (lines < m_spec.maxLines || textLineCount() <= m_spec.maxLines) m_plain->verticalScrollBar()->setValue(0);
}

QString ValidatedTextField::text() const { return m_line ? m_line->text() : m_plain->toPlainText(); }

bool ValidatedTextField::isFocusedLook() const { return m_focused; }

text_rules::FieldLook ValidatedTextField::look() const {
    return text_rules::fieldLook({.focused = m_focused, .hasError = m_hasError, .mobile = m_spec.mobile,
                                  .idleIcon = m_spec.idleIconColor});
}

// Example: height 88 with a label and no counter gives a box from y 28 that is 60 high.
QRect ValidatedTextField::fieldRect() const {
    const int top = m_spec.label.isEmpty() ? 0 : kLabelHeight + kLabelGap;
    const int bottom = m_spec.counter ? kCounterHeight : 0;
    return QRect(0, top, width(), height() - top - bottom);
}

QRect ValidatedTextField::iconRect() const {
    const QRect box = fieldRect();
    // In a multi-line field the icon stays 14 px below the box top; otherwise it is centred, 1 px
    // low.
    const int y = m_spec.maxLines > 1 ? box.top() + 14 : box.center().y() - kIconSize / 2 + 1;
    return QRect(kIconGapBefore, y, kIconSize, kIconSize);
}

int ValidatedTextField::leftInset() const {
    // With no icon the text starts 16 px in; with one it starts at 16 + 20 + iconGapAfter, for
    // example 52.
    return m_spec.icon.codePoint ? kIconGapBefore + kIconSize + m_spec.iconGapAfter : 16;
}

int ValidatedTextField::rightInset() const {
    // The eye and the search button both reserve 46 px. A suffix is measured in the 14 px font
    // plus 24 px and is ignored when a button exists, as in paintEvent.
    if (m_trailing) return m_spec.trailing == TrailingAction::PasswordEye ? kEyeRightGap + kEyeSize + 8 : 12 + kSearchSize + 12;
    if (!m_spec.suffix.isEmpty()) return QFontMetrics(fonts::font(14)).horizontalAdvance(m_spec.suffix) + 16 + 8;
    return 16;
}

void ValidatedTextField::layoutChildren() {
    const QRect box = fieldRect();
    const int left = leftInset();
    const int right = rightInset();
    if (m_line) {
        // The line edit keeps its own height and is centred 1 px low in the box.
        const int h = m_line->sizeHint().height();
        m_line->setGeometry(left, box.center().y() - h / 2 + 1, qMax(0, box.width() - left - right), h);
    } else {
        // The multi-line editor fills the box except for 14 px (mobile) or 12 px of padding at the
        // top and bottom.
        const int vertical = m_spec.mobile ? 14 : 12;
        m_plain->setGeometry(left, box.top() + vertical, qMax(0, box.width() - left - right),
                             qMax(0, box.height() - 2 * vertical));
    }
    if (m_trailing) {
        const int x = m_spec.trailing == TrailingAction::PasswordEye ? box.right() - kEyeRightGap - kEyeSize - 4
                                                                     : box.right() - 12 - m_trailing->width() + 4;
        m_trailing->move(x, box.center().y() - m_trailing->height() / 2);
    }
}

void ValidatedTextField::resizeEvent(QResizeEvent *event) {
    layoutChildren();
    // A width change rewraps the text, so the line count may change. Height-only changes,
    // including those from fitHeightToText, skip the refit.
    if (grows() && event->size().width() != event->oldSize().width()) fitHeightToText();
}

void ValidatedTextField::showEvent(QShowEvent *) {
    // Autofocus happens only on the first show, so showing the field again does not take focus.
    if (m_shownOnce) return;
    m_shownOnce = true;
    if (m_spec.autofocus) m_editor->setFocus(Qt::OtherFocusReason);
}

void ValidatedTextField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const text_rules::FieldLook lk = look();
    // The pen is centred on the path, so insetting by half its width keeps the whole border inside
    // fieldRect.
    const qreal half = lk.borderWidth / 2;
    const QRectF box = QRectF(fieldRect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(box, lk.radius, lk.radius);
    p.fillPath(path, lk.fill);
    p.strokePath(path, QPen(lk.border, lk.borderWidth));

    if (m_spec.icon.codePoint) paintGlyph(p, iconRect(), m_spec.icon, lk.icon, kIconSize);

    if (!m_spec.suffix.isEmpty() && !m_trailing) {
        p.setFont(fonts::font(14));
        p.setPen(palette::color(palette::hintDark));
        // The suffix fills the right inset minus 8 px on each side, right-aligned.
        const QRect area(box.right() - rightInset() + 8, fieldRect().top(), rightInset() - 16, fieldRect().height());
        p.drawText(area, Qt::AlignVCenter | Qt::AlignRight, m_spec.suffix);
    }
    if (!m_spec.label.isEmpty()) {
        p.setFont(fonts::font(14, 500));
        p.setPen(palette::color(palette::textDark));
        p.drawText(QRect(4, 0, width() - 8, kLabelHeight), Qt::AlignVCenter | Qt::AlignLeft, m_spec.label);
    }
    if (m_spec.counter) {
        p.setFont(fonts::font(12));
        p.setPen(palette::color(palette::hintDark));
        const QString count = counterText();
        p.drawText(QRect(0, height() - kCounterHeight, width() - 4, kCounterHeight), Qt::AlignBottom | Qt::AlignRight,
                   count);
    }
}

QString ValidatedTextField::counterText() const {
    if (!m_spec.counter) return {};
    // Counts against text_rules::kLimitedTextMax, not m_spec.maxCharacters.
    return QStringLiteral("%1/%2").arg(text_rules::characterCount(text())).arg(text_rules::kLimitedTextMax);
}

void ValidatedTextField::mouseReleaseEvent(QMouseEvent *event) {
    // Only releases inside the box count; clicks on the label or counter are ignored. Clicks on
    // the editor itself arrive through eventFilter.
    if (event->button() != Qt::LeftButton || !fieldRect().contains(event->position().toPoint())) return;
    m_editor->setFocus(Qt::MouseFocusReason);
    tapped();
}

bool ValidatedTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (opensPickerOnKeys()) {
                const auto *key = static_cast<QKeyEvent *>(event);
                if (text_rules::opensPicker(key->key(), key->modifiers())) {
                    // The key is consumed either way so the editor never sees it. Auto-repeats are
                    // skipped, so holding a key calls tapped once.
                    if (!key->isAutoRepeat()) tapped();
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // m_focused drives look(). The trailing button is repainted too, since it takes its
            // colour from look().
            m_focused = event->type() == QEvent::FocusIn;
            if (m_focus) m_focus->setHasFocus(m_focused);
            update();
            if (m_trailing) m_trailing->update();
            break;
        default: break;
        }
    }
    // Clicks on a QPlainTextEdit land on its viewport, which the editor's filter alone does not
    // see.
    if (m_plain && watched == m_plain->viewport() && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) tapped();
    }
    if (watched == m_line && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) tapped();
    }
    // Events are never consumed here, so the editor still handles its clicks and focus.
    return QWidget::eventFilter(watched, event);
}

void ValidatedTextField::tapped() {
    if (m_hooks.onTap) m_hooks.onTap();
}

void ValidatedTextField::userEdited(const QString &text) {
    // State changes only when the rule's result flips, so hasErrorChanged fires once per change,
    // not once per keystroke.
    if (text_rules::hasRule(m_spec.kind)) {
        const bool wrong = text_rules::breaksRule(m_spec.kind, text);
        if (wrong != m_hasError) {
            m_hasError = wrong;
            update();
            if (m_trailing) m_trailing->update();
            Q_EMIT hasErrorChanged(m_hasError);
        }
    }
    // The controller is updated before onChanged, so a handler reading the controller sees the new
    // text.
    if (m_controller) m_controller->updateFromField(text);
    if (m_spec.counter) update();
    if (m_hooks.onChanged) m_hooks.onChanged(text);
}

void ValidatedTextField::plainTextEdited() {
    // setPlainText below fires textChanged again; this guard stops that from re-entering.
    if (m_settingFromCode) return;
    QString now = m_plain->toPlainText();
    QTextCursor cursor = m_plain->textCursor();
    // filterEdit gets the previous text, the new text and the cursor position. No result means the
    // whole edit is rejected and the previous text is restored.
    auto kept = text_rules::filterEdit(m_spec.kind, m_plainBefore, now, cursor.position());
    if (kept && m_spec.maxCharacters > 0)
        kept = text_rules::limitCharacters(m_plainBefore, kept->text, kept->cursor, m_spec.maxCharacters);
    const QString shown = kept ? kept->text : m_plainBefore;
    if (shown != now) {
        // Put back only what fits; the edit itself is undone on the document.
        m_settingFromCode = true;
        m_plain->setPlainText(shown);
        cursor = m_plain->textCursor();
        // The cursor goes where the filter placed it, or to the end of the restored text.
        cursor.setPosition(kept ? kept->cursor : int(shown.size()));
        m_plain->setTextCursor(cursor);
        m_settingFromCode = false;
        now = shown;
    }
    // An edit that filtering turned back into the previous text is not reported.
    if (now == m_plainBefore) return;
    m_plainBefore = now;
    userEdited(now);
}

void ValidatedTextField::showTextFromCode(const QString &text) {
    // Skips identical text so the cursor and undo history are not reset for nothing.
    if (text == this->text()) return;
    if (m_line) {
        // Around the validator: text from code keeps its own form ("1500.0").
        m_line->setValidator(nullptr);
        m_line->setText(text);
        if (m_validator) {
            m_validator->setPreviousText(text);
            m_line->setValidator(m_validator);
        }
    } else {
        m_settingFromCode = true;
        m_plain->setPlainText(text);
        // After code sets the text, the cursor goes to the end.
        m_plain->moveCursor(QTextCursor::End);
        m_settingFromCode = false;
        // The next user edit is compared against the text code just set.
        m_plainBefore = text;
    }
    if (m_spec.counter) update();
}

void ValidatedTextField::submit() {
    if (m_hooks.onSubmitted) m_hooks.onSubmitted(text());
}

void ValidatedTextField::makePasswordVisible() {
    m_obscureText = !m_obscureText;
    // Only a line edit has an echo mode; the repaint flips the eye glyph.
    if (m_line) m_line->setEchoMode(m_obscureText ? QLineEdit::Password : QLineEdit::Normal);
    if (m_trailing) m_trailing->update();
}

QCoro::Task<void> ValidatedTextField::search() {
    // The callback is copied into the coroutine frame, so the awaited call does not read m_hooks
    // after suspending.
    const AsyncCallback onSearch = m_hooks.onSearch;
    if (!onSearch) co_return;
    try {
        // An exception from the search is caught and logged as a warning, and the coroutine ends
        // normally.
        co_await onSearch();
    } catch (const std::exception &) {
        // The caller reports its own failures; a stray one must not end the program.
        qWarning("Postal-code search ended with an error");
    }
}

} // namespace design
