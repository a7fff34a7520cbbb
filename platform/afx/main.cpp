// The program's entry point: the application object was constructed with
// the program's other global objects before this runs.
#include "afxres.h"
#include "platform/afx/entry.h"

int main() { return platform::afx::runApplication(resources::programResources()); }
