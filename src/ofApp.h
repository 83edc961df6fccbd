// The protein sonification: four residue mappings turn a 56-residue sequence
// into looping struck-bar notes, and five views show how.
#pragma once

#include <mutex>

#include "ofMain.h"

class ofApp : public ofBaseApp {
public:
    ofApp();
    ~ofApp() override;

    void setup() override;
    void update() override;
    void draw() override;

    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void windowResized(int w, int h) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void gotMessage(ofMessage msg) override;

    // Audio thread: one engine block per call; re-sends the score when the
    // end signal fires while playing.
    void audioRequested(float *output, int bufferSize, int nChannels) override;

    // Refills one mapping: 0 duration, 1 pitch, 2 amplitude, 3 timbre.
    void setnodes(int type);
    // Replaces the sequence by 56 random residues.
    void randomizeprotein();
    // The residue number of a code, or -1.
    static int findindex(const char *code);
    // Sends "outsk = 0", the 14 notes and the end signal. The caller holds mtx.
    void sendscore();
    // One note from the residue numbers of a group of four. The caller holds mtx.
    void makenotes(const int *k);
    // Tab and button rectangles from winwidth and winheight.
    void layout();

    short *samplebuf = nullptr;
    int nchans = 0;
    int framesize = 0;
    float scorelength = 0;
    int playing = 0;
    float winwidth = 0, winheight = 0;
    int view = 0;
    int straightflag = 0;
    float tabx = 0, taby = 0, tabstep = 0, tabw = 0, tabh = 0;
    float randomizex = 0, randomizey = 0, randomizew = 0, randomizeh = 0;
    float straightx = 0, straighty = 0, straightw = 0, straighth = 0;
    float gox = 0, goy = 0, gow = 0, goh = 0;
    float stopx = 0, stopy = 0, stopw = 0, stoph = 0;
    const char *aminos[20] = {};
    const char *durnames[8] = {};
    const char *pitchnames[20] = {};
    const char *ampnames[8] = {};
    const char *timbrenames[8] = {};
    int durnodes[20] = {};
    int pitchnodes[20] = {};
    int ampnodes[20] = {};
    int timbrenodes[20] = {};
    const char *protein[56] = {};
    const char *tabnames[5] = {};
    ofTrueTypeFont font;

    // Held by every score send, by stop, by the main thread's writes of
    // anything a send reads (mappings, sequence), and by the audio callback, so
    // that the two threads' sends never interleave their lines and a stop
    // cannot be overtaken by a send already under way.
    std::mutex mtx;

private:
    void drawtable(const int *nodes, const char *const *labels, int nlabels);
};
