// The picture the program finds as test.pcx where it runs. Power-on chooses
// it before anything is shown, puts it where the program's loader opens
// "test.pcx", and takes it away when the run ends; the program itself only
// ever opens test.pcx in its current folder. Each build puts it there in a
// way of its own, one implementation of this interface, chosen by CMake:
//
//   test_pcx_desktop.cpp  a folder of the machine's own, made the current
//                         folder (test_pcx_desktop_folder.h, which also
//                         makes the names the user gave relative to where
//                         the command ran absolute first). The folder's own
//                         test.pcx (test_pcx_desktop_own.h) is read where it
//                         is, or shown converted; where it has none, the
//                         shipped picture (test_pcx_desktop_shipped.h).
//                         Whether the program opened a --picture:
//                         test_pcx_desktop_watch.h.
//   test_pcx_page.cpp     the one file of the web module's disk, in memory
//                         (test_pcx_page_drive.h): the picture the page
//                         hands over before main (test_pcx_page_picture.h).
//
// Each implementation's helpers are named for the module (testPcx...).
#pragma once

#include "start/options.h"

// Chooses the run's picture: a --picture of the user's (a file, or "-" for
// standard input) converted; else, on a desktop, nothing where the folder's
// own test.pcx is one the loader reads, the shipped picture where the folder
// has none, the folder's converted (saying so) where the loader cannot read
// it; on a page, the picture the page handed over. Where the program is to
// run in a folder of the machine's own, the names in `o` that are relative to
// the current folder (--record, and where F12 saves) are made to keep
// pointing there. Ends power-on with the reason when the picture cannot be
// had. Called before the quit signals are caught, so that they end a long
// conversion at once, and before the recorder opens `o.record`.
void testPcxChoose(Options& o);

// Puts the chosen picture, if any, where the program opens test.pcx: from
// now on it is gone however the run ends. Ends power-on with the reason when
// that fails.
void testPcxInsert();

// Takes away what testPcxInsert put there, if anything; again does nothing.
// Async-signal-safe: for the ways out that skip the exit handlers.
void testPcxRemove();

// After the host has given the screen back: for a run that stopped before its
// first frame with no test.pcx at all, the line that says how to give it one.
void testPcxHintIfMissing();

// After the run, beside the hint: where the user gave a --picture and the
// program never opened its test.pcx, the line that says the picture went
// unused. The run's status stays as it is.
void testPcxNoteUnused();
