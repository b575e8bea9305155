// Stand-in until the VRML reader is in the program: says so and fails.
#include "shell/core/vrml_import.h"

#include "engine/shell_services.h"

bool ImportVrmlFile(const std::string&) {
    AlertBox("VRML import is not available", ALERT_INFO, ALERT_BUTTONS_OK);
    return false;
}
