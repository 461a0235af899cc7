#pragma once
/// @file ZelmarExport.h
/// ZELMAR_API marks the classes and functions libzelmar.so exports; everything else in the
/// library is built with hidden visibility. In a static build the mark changes nothing.

#if defined(__GNUC__) || defined(__clang__)
#define ZELMAR_API __attribute__((visibility("default")))
#else
#define ZELMAR_API
#endif
