#pragma once

// Thumbnail work under way (workers and capture threads of every window), and what the program
// does about it as it ends.

void MarkThumbnailWorkStarted();
void MarkThumbnailWorkEnded();

// True while a worker or a capture of any window is under way.
bool ThumbnailWorkBusy();

// Called as the program ends: when thumbnail work is under way, every capture tool is killed and
// the process ends at once, without waiting for workers that may be blocked on a main-thread
// step or on a tool that never returns.
void EndProgramIfThumbnailsBusy();

// Makes the application's end call EndProgramIfThumbnailsBusy; called once at program start,
// after the application object exists. Further calls change nothing.
void EndProgramOnQuitIfThumbnailsBusy();

// Makes the application's end (its last window closed) end the process at once, as Exit does:
// every capture tool is killed and nothing is torn down or awaited, neither a worker nor the
// update check's post nor a name lookup under way. What the window keeps was written as it
// closed; thumbnail work under way is lost as with Exit. Called once at program start, before
// anything else connects to the application's end.
void EndProgramOnQuit();
