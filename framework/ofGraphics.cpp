#include "ofGraphics.h"

#include "ofLog.h"
#include "ofTrueTypeFont.h"

// Drawing happens on the main thread only; these need no lock.
namespace {
ofw::Renderer *current = nullptr;
ofw::Color color;
ofw::Color background{200, 200, 200, 255};
}  // namespace

ofw::Renderer *ofw::setRenderer(Renderer *r) {
    Renderer *old = current;
    current = r;
    return old;
}
ofw::Renderer *ofw::renderer() { return current; }
ofw::Color ofw::currentColor() { return color; }
ofw::Color ofw::backgroundColor() { return background; }

void ofBackground(int r, int g, int b, int a) { background = {r, g, b, a}; }
void ofSetColor(int r, int g, int b, int a) { color = {r, g, b, a}; }

void ofRect(float x, float y, float w, float h) {
    if (current) current->rect(color, x, y, w, h);
}

void ofLine(float x1, float y1, float x2, float y2) {
    if (current) current->line(color, x1, y1, x2, y2);
}

void ofTrueTypeFont::drawString(const std::string &s, float x, float y) const {
    if (!loaded_) {
        // Once, not every frame: a missing font would otherwise flood the log.
        if (!warned_) ofLog(OF_LOG_ERROR, "ofTrueTypeFont: drawString: no font loaded");
        warned_ = true;
        return;
    }
    if (current) current->text(color, *this, s, x, y);
}
