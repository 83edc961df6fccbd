// The application base: every virtual does nothing until an application
// overrides it. The runner stores the last press position in mouseX/mouseY
// before it calls mousePressed.
#pragma once

#include <string>
#include <vector>

struct ofMessage {
    std::string message;
};

struct ofDragInfo {
    std::vector<std::string> files;
    float x = 0, y = 0;
};

class ofBaseSoundInput {
public:
    virtual ~ofBaseSoundInput() = default;
    virtual void audioReceived(float *input, int bufferSize, int nChannels) {
        (void) input, (void) bufferSize, (void) nChannels;
    }
};

class ofBaseSoundOutput {
public:
    virtual ~ofBaseSoundOutput() = default;
    // Called on the sound stream's own thread with an interleaved, zero-filled
    // buffer of bufferSize frames by nChannels.
    virtual void audioRequested(float *output, int bufferSize, int nChannels) {
        (void) output, (void) bufferSize, (void) nChannels;
    }
};

class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
public:
    ~ofBaseApp() override = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int w, int h) { (void) w, (void) h; }
    virtual void keyPressed(int key) { (void) key; }
    virtual void keyReleased(int key) { (void) key; }
    virtual void mouseMoved(int x, int y) { (void) x, (void) y; }
    virtual void mouseDragged(int x, int y, int button) { (void) x, (void) y, (void) button; }
    virtual void mousePressed(int x, int y, int button) { (void) x, (void) y, (void) button; }
    virtual void mouseReleased(int x, int y, int button) { (void) x, (void) y, (void) button; }
    virtual void dragEvent(ofDragInfo dragInfo) { (void) dragInfo; }
    virtual void gotMessage(ofMessage msg) { (void) msg; }

    int mouseX = 0, mouseY = 0;
};
