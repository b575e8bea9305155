// The font of listings and tables that line up in columns (a program's error
// report, the device list): a face whose characters all have one width, on
// whatever fonts the machine has.
#pragma once

#include <QFont>

// The system's fixed font when the face it resolves to is fixed-pitch; else
// the first installed of the usual fixed-pitch families; else any installed
// family the font database marks fixed-pitch. Each is asked for with the
// typewriter style hint and fixed pitch set, and taken only when the face
// found for it reports fixed pitch. With no fixed-pitch face installed at all
// it returns the system's fixed font with those hints (the closest the
// machine has). Needs a running QGuiApplication.
QFont FixedPitchFont();
