// Engine text is single-byte Windows-1252, as the files store it; Qt text is
// Unicode. These convert at the boundary (a character the code page lacks
// becomes '?').
#pragma once

#include <QString>

#include <string>

QString FromEngineText(const std::string& text);
QString FromEngineText(const char* text);
std::string ToEngineText(const QString& text);
