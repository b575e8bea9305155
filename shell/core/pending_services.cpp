// Shell services whose windows neither host has yet: each answers as a host
// without that window does (nothing shown, nothing chosen). A host that
// builds the window defines the service itself and the line here goes.
#include "engine/shell_services.h"

