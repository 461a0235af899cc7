#pragma once
// Everything an application needs from the library.

#include "BoundingBox.h"
#include "Camera.h"
#include "Conventions.h"
#include "Delegate.h"
#include "FFTPlugin.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"
#include "Ocean.h"
#include "OceanTypes.h"
#include "RandomNumberGenerator.h"
#include "ResourceLoader.h"
#include "Utils.h"
#include "Vector3.h"
#include "Vector4.h"
