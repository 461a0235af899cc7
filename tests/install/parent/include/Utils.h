#pragma once
// The application's own Utils.h: the library's must not shadow it.
#define PARENT_OWN_UTILS_H 1
