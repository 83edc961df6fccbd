// Everything an application of this framework uses.
#pragma once

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofSoundStream.h"
#include "ofTrueTypeFont.h"
#include "ofUtils.h"
