#ifndef WBLIB_WBMEMORY_H
#define WBLIB_WBMEMORY_H

#include <cstddef>

#include "wblib/WbExport.h"

// Storage of volume buffers and of the containers of this library. Each
// function returns null when the memory cannot be had; a request of 0 bytes
// still yields a distinct, freeable block, so null always means failure.
// Blocks from wbmalloc/wbrealloc go back through wbfree (null is accepted).
WBLIB_EXPORT void* wbmalloc(std::size_t bytes);
WBLIB_EXPORT void* wbrealloc(void* block, std::size_t bytes);
WBLIB_EXPORT void wbfree(void* block);

#endif
