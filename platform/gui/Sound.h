// Wave sounds and beeps through the backend's audio device. Without an audio device nothing
// plays and nothing fails: the calls answer false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/os/SysTypes.h"

constexpr uint32_t SND_SYNC = 0x0, SND_ASYNC = 0x1, SND_NODEFAULT = 0x2, SND_MEMORY = 0x4, SND_LOOP = 0x8,
                   SND_NOSTOP = 0x10;

// Plays a WAV image held in memory (size bytes; copied, so the caller may free it at once).
bool sndPlaySound(const uint8_t* data, size_t size, uint32_t flags);
// Plays a WAV file; an empty name stops the sound that plays.
bool sndPlaySound(const AnsiString& fileName, uint32_t flags);
uint32_t waveOutGetNumDevs();
bool MessageBeep(uint32_t type);
