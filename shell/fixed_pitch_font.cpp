/*
 * Finds a fixed-pitch font by trial. A QFont is only a request that Qt may meet with another face,
 * so each candidate is resolved and the face found is checked before it is returned.
 */
#include "shell/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

// Families that are fixed-pitch wherever they are installed, most common first.
const char* const kFixedFamilies[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono",    "Nimbus Mono PS",
                                      "Ubuntu Mono",      "Courier New",     "FreeMono",     "Courier"};

QFont Asked(QFont font) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// Copies the given font first, so its size and weight carry over and only the family changes.
QFont Family(const QString& family, const QFont& like) {
    QFont font = like;
    font.setFamilies({family});
    return Asked(font);
}

// True when the face the font resolves to has one width for every character.
bool ResolvesFixed(const QFont& font) { return QFontInfo(font).fixedPitch(); }

}  // namespace

QFont FixedPitchFont() {
    const QFont system = Asked(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (ResolvesFixed(system)) return system;
    for (const char* name : kFixedFamilies) {
        const QString family = QString::fromLatin1(name);
        // For a family that is not installed Qt would pick a substitute, and the check would then
        // judge that other face.
        if (!QFontDatabase::hasFamily(family)) continue;
        const QFont font = Family(family, system);
        if (ResolvesFixed(font)) return font;
    }
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family)) continue;
        const QFont font = Family(family, system);
        if (ResolvesFixed(font)) return font;
    }
    return system;
}
