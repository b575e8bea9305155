// Engine text is single-byte Windows-1252, as the files store it; Qt text is
// Unicode. These convert at that boundary (settings, the shell's windows and
// dialogs): bytes 0x80 to 0x9F take their Windows-1252 characters, the other
// bytes the character of the same number. A byte the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) and a character it lacks become
// '?', one for each character.
#pragma once

#include <QString>

#include <string>

QString FromEngineText(const std::string& text);
QString FromEngineText(const char* text);
std::string ToEngineText(const QString& text);
