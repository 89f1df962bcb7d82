#ifndef VOLMERGE_VOLMERGEEXPORT_H
#define VOLMERGE_VOLMERGEEXPORT_H

// Symbols of the shared library volmerge, built with hidden visibility.
#if defined(_WIN32)
#  if defined(VOLMERGE_BUILDING)
#    define VOLMERGE_EXPORT __declspec(dllexport)
#  else
#    define VOLMERGE_EXPORT __declspec(dllimport)
#  endif
#else
#  define VOLMERGE_EXPORT __attribute__((visibility("default")))
#endif

#endif
