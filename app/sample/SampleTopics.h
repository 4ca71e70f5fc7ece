// The sample topics the program carries in itself: the topic sources of the sample data folder (data/topics of the
// source tree, data/README.md gives their format), built in at build time, so that a new topics file can be made
// wherever the program runs, without the source tree or the data folder's own files.
#pragma once

#include "platform/os/SysTypes.h"

// Writes a new topics file `fileName` (an absent file) holding the sample topics, one table each, as the sample
// data folder's "data.OAK"; raises when it cannot be written, leaving no file behind.
void WriteSampleTopicsFile(const AnsiString& fileName);
