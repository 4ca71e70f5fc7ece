// A file the program carries in itself (written into a source by cmake/EmbedFiles.cmake at build time).
#pragma once

#include <cstddef>

struct TEmbeddedFile {
    const char* Name;  // the file's name, without folder
    const unsigned char* Bytes;
    size_t Size;
};
