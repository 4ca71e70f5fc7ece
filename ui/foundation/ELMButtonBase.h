// Button-face tables shared by buttons and the button face controller.
#pragma once

#include <array>
#include <cstdint>

// One entry per button state (0..8): an image index and a list index of an image list.
struct TELMButtonFaceEntry {
    uint16_t ImageIndex = 0;
    uint16_t ListIndex = 0;
    bool operator==(const TELMButtonFaceEntry&) const = default;
};

class TELMButtonFace {
public:
    std::array<TELMButtonFaceEntry, 9> Entries{};

    void Clear() { Entries.fill(TELMButtonFaceEntry{}); }
    void Assign(const TELMButtonFace& Source) { Entries = Source.Entries; }
    bool operator==(const TELMButtonFace&) const = default;
};
