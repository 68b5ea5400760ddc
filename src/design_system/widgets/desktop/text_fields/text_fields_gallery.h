#pragma once

class QWidget;

namespace design::gallery {

// The text-field family in its states, for the design gallery.
QWidget *buildTextFieldsSection();

} // namespace design::gallery
