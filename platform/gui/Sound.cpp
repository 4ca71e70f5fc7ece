/*
 * Sound calls go to the object that Backend() returns: a file is read whole into memory and takes
 * the same path as an in-memory image, and null or empty input stops playback instead of starting
 * it.
 */
#include "platform/gui/Sound.h"

#include <fstream>
#include <iterator>

#include "platform/gui/Backend.h"

bool sndPlaySound(const uint8_t* data, size_t size, uint32_t) {
    if (!data || size == 0) {
        Backend().StopWave();
        return true;
    }
    return Backend().PlayWave(std::vector<uint8_t>(data, data + size));
}

bool sndPlaySound(const AnsiString& fileName, uint32_t flags) {
    if (fileName.empty()) {
        Backend().StopWave();
        return true;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this line from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sndPlaySound(bytes.data(), bytes.size(), flags);
}

uint32_t waveOutGetNumDevs() { return Backend().WaveDeviceCount(); }

bool MessageBeep(uint32_t) {
    Backend().Beep();
    return true;
}
