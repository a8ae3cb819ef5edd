#pragma once

#include <QFont>
#include <QString>

namespace tolvane::fonts {

// Registers the bundled UI font (Inter) and makes it the application font. Call once after the
// application object exists. Returns false when the bundled font could not be loaded.
bool registerBundledFonts();

// The UI font at a pixel size (a "point" of the design is one device-independent pixel).
QFont ui(int pixelSize, QFont::Weight weight = QFont::Normal);
QString family();
// `font` for text shown exactly as it is stored (file names): without the font's contextual forms, which
// draw the "x" of "beach-3000x2000.jpg" as "×".
QFont asWritten(QFont font);

} // namespace tolvane::fonts
