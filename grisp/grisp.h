// Chief header of the VOX player unit.
#pragma once

#include "TGrisper.h"
#include "UnitBuffers.h"
#include "playmodes.h"
