// A process-wide ceiling on single allocations through operator new, for tests and fuzz replays that show a reader
// never asks for more memory than its input justifies. Linking the unit replaces the global operator new and delete;
// with no ceiling set they behave as the standard ones. An allocation over the ceiling prints its size and aborts,
// so no handler in the code under test can swallow it.
#pragma once

#include <cstddef>

// 0 removes the ceiling.
void SetAllocationLimit(std::size_t bytes);
std::size_t GetAllocationLimit();
