// Immediate drawing in window units: origin top left, y down.
#pragma once

#include <string>

class ofTrueTypeFont;

// The colour the window is cleared to before every draw.
void ofBackground(int r, int g, int b, int a = 255);
void ofSetColor(int r, int g, int b, int a = 255);
void ofRect(float x, float y, float w, float h);
void ofLine(float x1, float y1, float x2, float y2);

namespace ofw {

struct Color {
    int r = 255, g = 255, b = 255, a = 255;
};

// Where the drawing calls go. The runner installs an OpenGL renderer; tests
// may install their own to see what an application draws without a window.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void clear(Color c) = 0;
    virtual void rect(Color c, float x, float y, float w, float h) = 0;
    virtual void line(Color c, float x1, float y1, float x2, float y2) = 0;
    virtual void text(Color c, const ofTrueTypeFont &font, const std::string &s, float x, float y) = 0;
};

// Returns the previous renderer; null means drawing goes nowhere.
Renderer *setRenderer(Renderer *r);
Renderer *renderer();
Color currentColor();
Color backgroundColor();

}  // namespace ofw
