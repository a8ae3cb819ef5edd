// ShellServices is an interface; this file gives its header to the build (and to moc).
#include "app/ShellServices.h"
