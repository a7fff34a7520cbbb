// The text that the user reads for a failed DirectDraw call.
#pragma once

#include "win32.h"

// The message for `result`, or "Unrecognized error value." for a code
// without one.
const char* DDErrorText(HRESULT result);

// Formats "Datei: <file> Zeile <line> DDFehler: <message>\n" into the one
// report buffer and returns it. The text stays unchanged until the next
// call, which overwrites it; the buffer grows with the report, so no report
// is ever cut short, and every pointer returned stays readable for the life
// of the program. Not reentrant: the UI thread alone calls it.
const char* FormatDDError(HRESULT result, const char* file, int line);
