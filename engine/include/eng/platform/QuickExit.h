#pragma once
// The end of a windowed run without the graphics driver's own tear-down. Destroying the GL
// context waits for the driver's shader-cache thread and unmaps the compiler (tens of
// milliseconds on a software driver) for nothing the process keeps: the system takes the
// context back when the process ends. Once armed, closing the window leaves the context to the
// process's end, and leave() ends the process straight after our own files are closed.
//
// Arm it only when every save has been written and closed: leave() runs no destructor of
// static objects and no exit handler (the log file is closed first, stdio flushed). Builds with
// a sanitizer never arm it (their leak check runs at a normal exit).
namespace eng::QuickExit {

// From now on the window keeps its context when closed; leave() ends the process. Does nothing
// in a sanitizer build.
void arm();
bool armed();
// Returns code when not armed; otherwise closes the log file, flushes stdio and ends the
// process with code.
int leave(int code);

} // namespace eng::QuickExit
