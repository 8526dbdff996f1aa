#pragma once
// The application style sheet, built from the live palette on every call (cheap text
// formatting; nothing is cached, so a sheet always shows the values of the moment).

#include <QString>

class QWidget;

namespace pellisar {

// Rules for the main window's gradient, general widgets, text fields, combo boxes,
// buttons, check boxes, sliders, scroll bars and tooltips. GUI thread (reads font_app).
QString theme_qss();

// Sets theme_qss() as the widget's own style sheet; changes neither the application's
// style nor any object name. A null widget is ignored.
void apply_theme_stylesheet(QWidget* top_level);

}  // namespace pellisar
