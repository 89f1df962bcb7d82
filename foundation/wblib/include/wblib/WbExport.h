#ifndef WBLIB_WBEXPORT_H
#define WBLIB_WBEXPORT_H

// Symbols of the shared library wblib. The library is built with hidden
// visibility; everything a caller may use carries WBLIB_EXPORT.
#if defined(_WIN32)
#if defined(WBLIB_BUILDING)
#define WBLIB_EXPORT __declspec(dllexport)
#else
#define WBLIB_EXPORT __declspec(dllimport)
#endif
#else
#define WBLIB_EXPORT __attribute__((visibility("default")))
#endif

#endif
