// The start and stop routine of every device class, which start-up calls in
// its order and registers as exit routines, and the restart of a class after
// a configuration changed its devices.
#pragma once

#include <cstdint>

// ---- device starts and stops ------------------------------------------------------------------
// Asks every device of class `cls` for its description and keeps its type,
// name and setup dialogue.
void QueryDevices(int cls);
void StartTimingDevice();
void StopTimingDevice();
void StartKeyboardDevice();
void StopKeyboardDevice();
int32_t StartDisplayDevices();
void StopDisplayDevices();
void StartProportionalDevices();
void StopProportionalDevices();
void StartPointerDevice();
void StopPointerDevice();
void StartSoundDevices();
void StopSoundDevices();
void StartSerialDevices();
void StopSerialDevices();

// Stops and starts again the devices of `cls` (the proportional or the sound
// devices) after a new configuration changed which of them are active.
void RestartDevices(int32_t cls);
