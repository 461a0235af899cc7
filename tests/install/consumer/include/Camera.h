#pragma once
// The application's own Camera.h. Searched after the library's include folder, it must
// still be the one `#include <Camera.h>` finds: the library's headers live under Zelmar/.
#define CONSUMER_OWN_CAMERA_H 1
struct ConsumerCamera {
    double fieldOfView = 60;
};
