#pragma once

// Initialises GStreamer once for the whole process, whichever part needs it first.
void InitGstreamer();
