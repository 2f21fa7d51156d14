#pragma once
// The host's part in the secondary windows that the multi-window plug-in opens.

// Called by the multi-window plug-in for each secondary window it creates; the argument is
// the new window's flutter::FlutterViewController, which stays the plug-in's. Gives the window
// the program's icons and answers the native window channel of its engine for it.
void OnSubWindowCreated(void* flutter_view_controller);

// How many secondary engines the host answers the window channel for now. The host's objects
// for each end with that engine.
int LiveSubWindowChannels();
