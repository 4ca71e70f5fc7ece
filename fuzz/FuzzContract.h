// What every fuzz target asserts: an input is read, or refused with the reader's own exception type. Any other
// exception escaping, a crash, a hang or an allocation beyond the limits counts as a finding: the process stops
// with a message, so both libFuzzer and the corpus replay report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StoredBytes.h"

[[noreturn]] inline void FuzzFinding(const char* what, const char* kind, const char* message) {
    std::fprintf(stderr, "fuzz finding in %s: %s: %s\n", what, kind, message);
    std::abort();
}

// Runs the step; answers true when it completed, false when it raised one of the Allowed exception types.
template <class... Allowed, class Step>
bool FuzzStep(const char* what, Step&& step) {
    try {
        step();
        return true;
    } catch (const Exception& e) {
        if (((dynamic_cast<const Allowed*>(&e) != nullptr) || ...)) return false;
        FuzzFinding(what, e.ClassName(), e.GetMessage().c_str());
    } catch (const std::exception& e) {
        FuzzFinding(what, "std::exception", e.what());
    } catch (...) {
        FuzzFinding(what, "unknown exception", "");
    }
}

inline void FuzzCheck(bool condition, const char* what, const char* message) {
    if (!condition) FuzzFinding(what, "broken contract", message);
}

// Whether a message shows only printable characters (stored bytes in it escaped or in hex).
inline bool FuzzReadable(const std::string& message) {
    for (const char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// FuzzStep for a reader whose refusals show stored bytes: the refusal's message must stay readable.
template <class... Allowed, class Step>
bool FuzzStepReadable(const char* what, Step&& step) {
    return FuzzStep<Allowed...>(what, [&] {
        try {
            step();
        } catch (const Exception& e) {
            if ((((dynamic_cast<const Allowed*>(&e) != nullptr) || ...)) && !FuzzReadable(e.GetMessage()))
                FuzzFinding(what, "a refusal's message shows raw bytes", StoredBytesText(e.GetMessage(), 200).c_str());
            throw;
        }
    });
}

inline std::string FuzzBytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh folder under the system's temporary folder for the target's work files, made on first use and
// removed with its contents when the process exits normally.
inline const std::string& FuzzWorkFolder(const char* what) {
    // Never destroyed, so the exit handler still has the name.
    static const std::string& folder = *[what] {
        auto* name = new std::string((std::filesystem::temp_directory_path() / "kelbor-fuzz-XXXXXX").string());
        if (mkdtemp(name->data()) == nullptr) FuzzFinding(what, "setup", "no temporary folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzWorkFolder(""), ignored);
        });
        return name;
    }();
    return folder;
}

// Writes the bytes to a work file, replacing it; a file that cannot be written stops the run as a setup finding.
inline void FuzzWriteFile(const char* what, const std::string& name, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) FuzzFinding(what, "setup", "cannot write a work file");
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
