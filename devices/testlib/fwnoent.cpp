// A shared object in the device folder that is not a device library: it has
// no entry point.
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() { return 0; }
