// The program's entry point: the application object was constructed with
// the program's other global objects before this runs.
#include "afxres.h"
#include "platform/afx/entry.h"

int main(int argc, char** argv) {
  return platform::afx::runApplication(resources::programResources(), {argv + 1, argv + argc});
}
