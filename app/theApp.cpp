// The one application object of the program.
#include "DDApp.h"

CDDApp theApp;
