#include "ofApp.h"

int main() {
    ofSetupOpenGL(500, 700, OF_WINDOW);
    // Value-initialised: the audio thread may read fields before setup sets them.
    return ofRunApp(new ofApp());
}
