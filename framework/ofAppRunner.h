// The window and its run loop.
#pragma once

class ofBaseApp;

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

// Opens the window (width x height in window units) with its OpenGL context
// and seeds rand() once.
void ofSetupOpenGL(int width, int height, int mode);

// Takes ownership of app: calls setup, then update/draw and input events each
// frame until Escape or the close button; then app->exit(), the sound stream
// is stopped and closed, and the app is deleted. Returns 0, or 1 when no
// window could be opened.
int ofRunApp(ofBaseApp *app);

// The window's size in window units (0 before a window exists).
int ofGetWidth();
int ofGetHeight();
