#ifndef WBALIGNKIT_EXPORT_H
#define WBALIGNKIT_EXPORT_H

// Symbols of the shared library wbalignkit, built with hidden visibility.
#if defined(_WIN32)
#if defined(WBALIGNKIT_BUILDING)
#define WBALIGNKIT_EXPORT __declspec(dllexport)
#else
#define WBALIGNKIT_EXPORT __declspec(dllimport)
#endif
#else
#define WBALIGNKIT_EXPORT __attribute__((visibility("default")))
#endif

#endif
