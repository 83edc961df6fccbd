/*
 * Turns a 56-residue protein into a score for the sonovar engine. Each group of four residues
 * picks a duration, pitch, amplitude and timbre through four 20-entry node tables, and each note
 * is sent as one MMODALBAR line. The window shows one table per tab, plus the protein; clicks
 * reroll a table or the protein and start or stop playback. On each callback the audio thread
 * renders the engine into samplebuf, converts it to floats, and resends the score when check_bang
 * reports 1 while playing. mtx guards the engine and the tables, which both threads use.
 */
#include "ofApp.h"

#include <cstdio>
#include <cstring>

#include "sonovar_api.h"

namespace {

// The residue codes by residue number. aminos points at these strings, and
// findindex reads them here so that it needs no object.
const char *const residues[20] = {"ala", "arg", "asn", "asp", "cys", "gln", "glu", "gly", "his", "ile",
                                  "leu", "lys", "met", "phe", "pro", "ser", "thr", "trp", "tyr", "val"};

// Time to the next note, in seconds, by duration index.
const float durations[8] = {0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.6f, 0.8f};
// Bar preset and stick hardness by timbre index; the hardness values are the
// single-precision 0.1 and 0.7 so that they print as 0.100000 and 0.700000.
const int timbrepresets[8] = {0, 0, 1, 1, 2, 2, 4, 4};
const double timbrehardness[8] = {0.1f, 0.7f, 0.1f, 0.7f, 0.1f, 0.7f, 0.1f, 0.7f};

// Copies at most 1023 characters into a local buffer and passes that and its length to
// parse_score. Every caller holds mtx, because the audio thread also drives the engine.
void send(const char *text) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%s", text);
    parse_score(buf, static_cast<int>(std::strlen(buf)));
}

// Random index below n: the framework's ofRandom truncated, never n.
int randomindex(int n) { return static_cast<int>(ofRandom(static_cast<float>(n))); }

bool inside(float x, float y, float left, float top, float w, float h) {
    // The bounds are strict: a click exactly on an edge counts as outside.
    return x > left && x < left + w && y > top && y < top + h;
}

}  // namespace

ofApp::ofApp() {
    // These arrays are static so that the pointers stored in the members outlive the constructor.
    static const char *const durs[8] = {"s", "e", "de", "q", "dq", "h", "dh", "w"};
    static const char *const pitches[20] = {"C4",  "C#4", "D4", "D#4", "E4", "F4",  "F#4", "G4", "G#4", "A4",
                                            "A#4", "B4",  "C5", "C#5", "D5", "D#5", "E5",  "F5", "F#5", "G5"};
    static const char *const amps[8] = {"rest", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    static const char *const timbres[8] = {"dddd", "ddd", "dd", "d", "b", "bb", "bbb", "bbbb"};
    static const char *const tabs[5] = {"dur", "pitch", "amp", "timbre", "protein"};
    // The built-in sequence by residue number, four residues to a note.
    static const int sequence[56] = {0,  6,  12, 16, 6,  11, 11, 19, 13, 16, 0,  4,  9,  0,
                                     16, 0,  8,  3,  3,  3,  6,  12, 16, 14, 6,  11, 11, 19,
                                     13, 16, 0,  4,  9,  0,  16, 0,  15, 19, 14, 15, 16, 0,
                                     4,  5,  0,  16, 11, 0,  0,  6,  12, 16, 6,  11, 11, 19};
    // protein entries point into residues through aminos, and findindex compares them against
    // residues with strcmp.
    for (int i = 0; i < 20; ++i) aminos[i] = residues[i];
    for (int i = 0; i < 8; ++i) durnames[i] = durs[i];
    for (int i = 0; i < 20; ++i) pitchnames[i] = pitches[i];
    for (int i = 0; i < 8; ++i) ampnames[i] = amps[i];
    for (int i = 0; i < 8; ++i) timbrenames[i] = timbres[i];
    // For example, sequence[1] = 6 puts "glu" in the second position.
    for (int i = 0; i < 56; ++i) protein[i] = aminos[sequence[i]];
    for (int i = 0; i < 5; ++i) tabnames[i] = tabs[i];
}

// The stream is closed before the framework deletes the app, so nothing
// reads the block any more.
ofApp::~ofApp() { delete[] samplebuf; }

void ofApp::setup() {
    nchans = 2;
    framesize = 512;
    // Zeroed, and sized for one 512-frame stereo block, the block size the FIFO requests.
    samplebuf = new short[static_cast<size_t>(framesize) * nchans]();
    sonovarmain();
    // The engine gets the same rate, channel count and block size as the stream opened next, since
    // audioRequested copies samplebuf straight out.
    maxmsp_rtsetparams(44100.0f, nchans, framesize, nullptr, nullptr);
    ofSoundStreamSetup(nchans, 0, this, 44100, framesize, 2);
    ofSoundStreamStart();
    {
        std::lock_guard<std::mutex> lock(mtx);
        // Locked because the stream is already running and its callback uses the engine.
        send("ampenv = maketable(\"line\", 1000, 0,1, 1,0)");
    }
    // Read once; windowResized does nothing, so layout and drawtable keep the size the window had
    // here.
    winwidth = static_cast<float>(ofGetWidth());
    winheight = static_cast<float>(ofGetHeight());
    ofBackground(196, 216, 226, 255);
    font.loadFont(ofFilePath::getCurrentWorkingDirectory() + "/../fonts/Arial_Bold.ttf", 10, true, true,
                  false, 0.3f, 0);
    {
        std::lock_guard<std::mutex> lock(mtx);
        // With the flag at 1, the first pitch table maps residue i to pitch i.
        straightflag = 1;
        for (int type = 0; type < 4; ++type) setnodes(type);
    }
    view = 0;
    layout();
}

void ofApp::setnodes(int type) {
    for (int i = 0; i < 20; ++i) {
        switch (type) {
        case 0:
            // The ranges match the label tables: 8 durations, 20 pitches, 8 amplitudes, 8 timbres.
            durnodes[i] = randomindex(8);
            break;
        case 1:
            pitchnodes[i] = straightflag == 1 ? i : randomindex(20);
            break;
        case 2:
            ampnodes[i] = randomindex(8);
            break;
        case 3:
            timbrenodes[i] = randomindex(8);
            break;
        default:
            // Any other type changes no table and leaves straightflag as it is.
            return;
        }
    }
    // Straight applies to one reroll only; the next pitch reroll is random again.
    if (type == 1) straightflag = 0;
}

void ofApp::randomizeprotein() {
    // Each position is an independent draw, so residues may repeat.
    for (int pos = 0; pos < 56; ++pos) protein[pos] = aminos[randomindex(20)];
}

int ofApp::findindex(const char *code) {
    // Returns -1 for null or unknown codes, which makenotes then rejects.
    if (!code) return -1;
    for (int i = 0; i < 20; ++i)
        if (std::strcmp(code, residues[i]) == 0) return i;
    return -1;
}

void ofApp::sendscore() {
    // outsk is the score's running start time, which each note advances; it is reset so that a new
    // pass starts at 0.
    send("outsk = 0");
    scorelength = 0;
    for (int g = 0; g < 14; ++g) {
        int k[4];
        // Group g takes residues 4g to 4g+3, used as duration, pitch, amplitude and timbre, in
        // that order.
        for (int j = 0; j < 4; ++j) k[j] = findindex(protein[4 * g + j]);
        makenotes(k);
    }
    char line[100];
    // The total of the note durations goes out last; audioRequested starts the next pass when
    // check_bang reports 1.
    std::snprintf(line, sizeof line, "MAXBANG(%f) ", static_cast<double>(scorelength));
    send(line);
}

void ofApp::makenotes(const int *k) {
    for (int j = 0; j < 4; ++j)
        if (k[j] < 0 || k[j] > 19) {
            ofLog(OF_LOG_NOTICE, "not a valid residue!");
            return;
        }
    float duration = 0;
    const int d = durnodes[k[0]];
    // An out-of-range duration still sends the note but does not advance outsk, so it starts
    // together with the next note.
    if (d >= 0 && d <= 7)
        duration = durations[d];
    else
        ofLog(OF_LOG_NOTICE, "not a valid duration index!");
    // Pitch indices 0 to 19 map to MIDI 60 to 79, C4 to G5 as in pitchnames.
    const float pitch = static_cast<float>(pitchnodes[k[1]]) + 60.0f;
    // Index 0 ("rest") gives amplitude 0; index 4 gives 4 * 0.125 * 30000 = 15000.
    const float amplitude = static_cast<float>(ampnodes[k[2]]) * 0.125f * 30000.0f;
    int t = timbrenodes[k[3]];
    // The fallback timbre 0 is preset 0 with hardness 0.1.
    if (t < 0 || t > 7) t = 0;
    char line[1024];
    std::snprintf(line, sizeof line,
                  "MMODALBAR(outsk, 0.5, %f*ampenv, cpsmidi(%f), %f, 0.5, %d, 0.5)  outsk += %f",
                  static_cast<double>(amplitude), static_cast<double>(pitch), timbrehardness[t],
                  timbrepresets[t], static_cast<double>(duration));
    send(line);
    scorelength += duration;
}

void ofApp::layout() {
    // Every control is a fraction of the window. At 500 wide, tabw is 75 and tabstep 95, so the
    // five tabs run from 20 to 20 + 4 * 95 + 75 = 475.
    const double W = winwidth, H = winheight;
    tabx = static_cast<float>(0.04 * W);
    tabstep = static_cast<float>(0.19 * W);
    taby = static_cast<float>(0.93 * H);
    tabw = static_cast<float>(0.15 * W);
    tabh = static_cast<float>(0.03 * H);
    randomizex = static_cast<float>(0.45 * W);
    randomizey = static_cast<float>(0.01 * H);
    randomizew = tabw;
    randomizeh = tabh;
    straightx = static_cast<float>((randomizex + tabw) + 0.1 * tabw);
    straighty = randomizey;
    straightw = tabw;
    straighth = tabh;
    // GO! and stop sit to the left of randomize. At 500 wide, randomizex is 225, so gox = 225 -
    // 150 - 41.25 = 33.75 and stopx = 225 - 75 - 33.75 = 116.25, and the buttons do not overlap.
    gox = static_cast<float>(randomizex - 2.0 * tabw - 0.55 * tabw);
    goy = randomizey;
    gow = static_cast<float>(0.8 * tabw);
    goh = tabh;
    stopx = static_cast<float>((randomizex - tabw) - 0.45 * tabw);
    stopy = randomizey;
    stopw = static_cast<float>(0.8 * tabw);
    stoph = tabh;
}

void ofApp::audioRequested(float *output, int bufferSize, int nChannels) {
    // Returns early for callbacks that arrive before setup has allocated samplebuf.
    if (!samplebuf || !output) return;
    std::lock_guard<std::mutex> lock(mtx);
    // The engine renders under the same lock the interface holds when it sends score lines.
    pullTraverse(nullptr, samplebuf);
    // Clamped to what both sides hold; the frames past framesize keep the FIFO's zero fill.
    const int frames = bufferSize < framesize ? bufferSize : framesize;
    const int chans = nChannels < nchans ? nChannels : nchans;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < chans; ++c) output[f * nChannels + c] = samplebuf[f * nchans + c] / 32768.0f;
    // Read on every callback, so a signal that fires while stopped is consumed.
    if (check_bang() == 1 && playing == 1) sendscore();
    // The loop reads the print buffer as consecutive NUL-terminated messages ended by an empty
    // one, and logs each message as one line.
    const char *text = get_print();
    // get_print never holds more than the engine's buffer, so a scan bounded by
    // its size stays inside it even without the closing empty string.
    const char *end = text ? text + SONOVAR_PRINT_BUFFER_SIZE : text;
    while (text && text < end && *text) {
        size_t n = strnlen(text, static_cast<size_t>(end - text));
        ofLog(OF_LOG_NOTICE, std::string(text, n));
        // Skips the message and its terminator.
        text += n + 1;
    }
    // Cleared on every callback so that each message is logged once.
    reset_print();
}

void ofApp::mousePressed(int x, int y, int button) {
    (void) button;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (int k = 0; k < 5; ++k)
        if (inside(fx, fy, tabx + k * tabstep, taby, tabw, tabh)) view = k;
    bool randomize = inside(fx, fy, randomizex, randomizey, randomizew, randomizeh);
    enum { none, start, stop } action = none;
    if (inside(fx, fy, gox, goy, gow, goh)) action = start;
    // If both buttons matched, stop would win; with the layout above they lie apart.
    if (inside(fx, fy, stopx, stopy, stopw, stoph)) action = stop;

    std::lock_guard<std::mutex> lock(mtx);
    // Straight acts only on the pitch tab, where it is drawn. It sets the flag and then goes
    // through the ordinary pitch reroll.
    if (view == 1 && inside(fx, fy, straightx, straighty, straightw, straighth)) {
        straightflag = 1;
        randomize = true;
    }
    if (action == start) {
        // GO! resends the score even when it is already playing.
        sendscore();
        playing = 1;
    } else if (action == stop && playing == 1) {
        // Cleared before the flush: an end signal the audio thread reads after
        // this point finds playing off and cannot start another loop.
        playing = 0;
        flush_sched();
    }
    // Randomize rerolls whatever the current view shows.
    if (randomize) {
        if (view >= 0 && view <= 3)
            setnodes(view);
        else if (view == 4)
            randomizeprotein();
    }
}

void ofApp::drawtable(const int *nodes, const char *const *labels, int nlabels) {
    const double W = winwidth, H = winheight;
    const float leftx = static_cast<float>(0.1 * W), y0 = static_cast<float>(0.05 * H);
    // The 20 rows share 86 % of the height; at 700 high, each row is 30.1 pixels and each box
    // 24.08.
    const float rowstep = static_cast<float>(0.86 * H / 20);
    const float boxw = static_cast<float>(0.2 * W), boxh = static_cast<float>(0.8 * rowstep);
    const float half = static_cast<float>(0.5 * boxh);
    const float rightx = static_cast<float>(0.7 * W);
    const float namedx = static_cast<float>(0.06 * W), labeldx = static_cast<float>(0.075 * W);
    const float textdy = static_cast<float>(0.025 * H);
    // The 20-entry pitch table lines up with the residues; the 8-entry tables
    // spread over the middle of the window.
    const float righttop = nlabels == 20 ? y0 : static_cast<float>(0.15 * H);
    // The 8-entry tables step by 70 % of the height over 8, which is 61.25 pixels at 700 high.
    const float rightstep = nlabels == 20 ? rowstep : static_cast<float>(0.7 * H * 0.125);

    float y = y0;
    for (int i = 0; i < 20; ++i) {
        ofSetColor(255, 100, 100);
        ofRect(leftx, y, boxw, boxh);
        ofSetColor(0, 0, 0);
        font.drawString(aminos[i], leftx + namedx, y + textdy);
        ofSetColor(0, 150, 0);
        // Each residue's line runs to the row that its node index picks, centred on both boxes.
        ofLine(leftx + boxw, y + half, rightx, righttop + nodes[i] * rightstep + half);
        y += rowstep;
    }
    y = righttop;
    for (int m = 0; m < nlabels; ++m) {
        ofSetColor(255, 100, 100);
        ofRect(rightx, y, boxw, boxh);
        ofSetColor(0, 0, 0);
        font.drawString(labels[m], rightx + labeldx, y + textdy);
        y += rightstep;
    }
}

void ofApp::draw() {
    const float W = winwidth, H = winheight;
    // Views 0 to 3 draw the node tables; view 4 lists the protein as 14 rows of 4.
    switch (view) {
    case 0:
        drawtable(durnodes, durnames, 8);
        break;
    case 1:
        drawtable(pitchnodes, pitchnames, 20);
        break;
    case 2:
        drawtable(ampnodes, ampnames, 8);
        break;
    case 3:
        drawtable(timbrenodes, timbrenames, 8);
        break;
    case 4: {
        ofSetColor(255, 100, 100);
        float y = 0.1f * H;
        for (int r = 0; r < 14; ++r) {
            float x = 0.1f * W;
            for (int c = 0; c < 4; ++c) {
                font.drawString(protein[4 * r + c], x, y);
                x += 0.1f * W;
            }
            y += 0.025f * H;
        }
        break;
    }
    default:
        break;
    }

    // The controls are drawn after the content so that they sit on top.
    ofSetColor(200, 50, 50);
    for (int k = 0; k < 5; ++k) ofRect(tabx + k * tabstep, taby, tabw, tabh);
    ofRect(randomizex, randomizey, randomizew, randomizeh);
    // The straight button appears only in the pitch view, which matches where mousePressed accepts
    // it.
    if (view == 1) ofRect(straightx, straighty, straightw, straighth);
    ofSetColor(50, 100, 50);
    ofRect(gox, goy, gow, goh);
    ofRect(stopx, stopy, stopw, stoph);
    ofSetColor(200, 200, 250);
    for (int k = 0; k < 5; ++k)
        font.drawString(tabnames[k], tabx + k * tabstep + 0.035f * W, taby + 0.02f * H);
    font.drawString("randomize", randomizex + 0.008f * W, randomizey + 0.0215f * H);
    if (view == 1) font.drawString("straight", straightx + 0.025f * W, straighty + 0.0215f * H);
    font.drawString("GO!", gox + 0.035f * W, goy + 0.0215f * H);
    font.drawString("stop", stopx + 0.03f * W, stopy + 0.0215f * H);
}

// These handlers are empty; the interface reacts only to mouse presses.
void ofApp::update() {}
void ofApp::keyPressed(int key) { (void) key; }
void ofApp::keyReleased(int key) { (void) key; }
void ofApp::mouseMoved(int x, int y) { (void) x, (void) y; }
void ofApp::mouseDragged(int x, int y, int button) { (void) x, (void) y, (void) button; }
void ofApp::mouseReleased(int x, int y, int button) { (void) x, (void) y, (void) button; }
void ofApp::windowResized(int w, int h) { (void) w, (void) h; }
void ofApp::dragEvent(ofDragInfo dragInfo) { (void) dragInfo; }
void ofApp::gotMessage(ofMessage msg) { (void) msg; }
