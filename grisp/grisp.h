// Chief header of the VOX player unit.
#pragma once

#include "TGrisper.h"
#include "UnitState.h"
#include "playmodes.h"
