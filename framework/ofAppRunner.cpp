/*
 * Opens one GLFW window with an OpenGL 2.1 context and drives an app object through setup, a paced
 * update/draw loop, and exit. ofSetupOpenGL must run before ofRunApp, because it creates the
 * file-scope window that ofRunApp, ofGetWidth and ofGetHeight read. While the loop runs,
 * runningApp points at the app so the GLFW key, cursor, button and resize callbacks can forward
 * events to it. ofRunApp takes ownership of the app and deletes it on both return paths. A local
 * GLRenderer is installed with ofw::setRenderer only for the lifetime of the loop.
 */
#include "ofAppRunner.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofSoundStream.h"
#include "ofTrueTypeFont.h"

namespace {

// Null until ofSetupOpenGL succeeds and null again once ofRunApp finishes; while it is null,
// ofGetWidth and ofGetHeight return 0.
GLFWwindow *window = nullptr;
// Non-null only inside ofRunApp, and every input callback returns early while it is null.
ofBaseApp *runningApp = nullptr;

// Legacy immediate mode: the simplest thing that draws the same under Mesa's
// software rasteriser and on real drivers.
class GLRenderer : public ofw::Renderer {
public:
    // Channels are treated as 0..255 and scaled to GL's 0..1 range, so r = 128 becomes about
    // 0.502.
    void clear(ofw::Color c) override {
        glClearColor(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Coordinates are window units with y pointing down, because ofRunApp sets a top-left glOrtho
    // projection each frame; (x, y) is the top-left corner.
    void rect(ofw::Color c, float x, float y, float w, float h) override {
        setColor(c);
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x + w, y);
        glVertex2f(x + w, y + h);
        glVertex2f(x, y + h);
        glEnd();
    }
    void line(ofw::Color c, float x1, float y1, float x2, float y2) override {
        setColor(c);
        glBegin(GL_LINES);
        glVertex2f(x1, y1);
        glVertex2f(x2, y2);
        glEnd();
    }
    // The atlas is uploaded on first use, with font.texture equal to 0 meaning not yet uploaded.
    // Each glyph quad starts at x0 = pen + left and y0 = base - top; with top 10 at base 100, y0
    // is 90, and with rows 12, y1 is 102. Characters without a glyph are skipped and do not
    // advance the pen.
    void text(ofw::Color c, const ofTrueTypeFont &font, const std::string &s, float x, float y) override {
        if (!font.texture) upload(font);
        setColor(c);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, font.texture);
        const float aw = static_cast<float>(font.atlasWidth());
        const float ah = static_cast<float>(font.atlasHeight());
        // Whole-pixel pen and baseline keep the glyphs sharp.
        float pen = std::round(x);
        const float base = std::round(y);
        // The texture is bound before glBegin because GL forbids binding between glBegin and
        // glEnd; one batch then holds every glyph.
        glBegin(GL_QUADS);
        for (char ch : s) {
            const ofTrueTypeFont::Glyph *g = font.glyph(ch);
            if (!g) continue;
            const float x0 = pen + g->left, y0 = base - g->top;
            const float x1 = x0 + g->width, y1 = y0 + g->rows;
            const float u0 = g->atlasx / aw, v0 = g->atlasy / ah;
            const float u1 = (g->atlasx + g->width) / aw, v1 = (g->atlasy + g->rows) / ah;
            glTexCoord2f(u0, v0);
            glVertex2f(x0, y0);
            glTexCoord2f(u1, v0);
            glVertex2f(x1, y0);
            glTexCoord2f(u1, v1);
            glVertex2f(x1, y1);
            glTexCoord2f(u0, v1);
            glVertex2f(x0, y1);
            pen += g->advance;
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

private:
    // Sets the current colour, which GL_MODULATE also multiplies into the text texture.
    static void setColor(ofw::Color c) {
        glColor4ub(static_cast<GLubyte>(c.r), static_cast<GLubyte>(c.g), static_cast<GLubyte>(c.b),
                   static_cast<GLubyte>(c.a));
    }
    // An unpack alignment of 1 is needed because alpha rows are one byte per texel and the atlas
    // width need not be a multiple of 4. Nearest filtering keeps glyph texels unblended.
    static void upload(const ofTrueTypeFont &font) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // An alpha-only texture modulated by the current colour gives text in
        // that colour with the glyph's coverage as opacity.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, font.atlasWidth(), font.atlasHeight(), 0, GL_ALPHA,
                     GL_UNSIGNED_BYTE, font.atlas().data());
        // The texture environment mode is global GL state, not stored per texture, so it applies
        // to every later textured draw.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Storing the name here makes later text calls with this font skip the upload.
        font.texture = tex;
    }
};

// A press of Escape closes the window and is not passed to the app. Key repeats arrive as
// keyPressed.
void onKey(GLFWwindow *w, int key, int scancode, int action, int mods) {
    (void) scancode, (void) mods;
    if (!runningApp) return;
    if (action == GLFW_PRESS && key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(w, GLFW_TRUE);
        return;
    }
    if (action == GLFW_PRESS || action == GLFW_REPEAT)
        runningApp->keyPressed(key);
    else if (action == GLFW_RELEASE)
        runningApp->keyReleased(key);
}

// Coordinates are truncated to int. Each held button triggers its own mouseDragged call, so two
// held buttons give two calls per move; mouseMoved fires only when no button is held.
void onCursor(GLFWwindow *w, double x, double y) {
    if (!runningApp) return;
    runningApp->mouseX = static_cast<int>(x);
    runningApp->mouseY = static_cast<int>(y);
    bool dragging = false;
    for (int b = GLFW_MOUSE_BUTTON_1; b <= GLFW_MOUSE_BUTTON_LAST; ++b)
        if (glfwGetMouseButton(w, b) == GLFW_PRESS) {
            runningApp->mouseDragged(runningApp->mouseX, runningApp->mouseY, b);
            dragging = true;
        }
    if (!dragging) runningApp->mouseMoved(runningApp->mouseX, runningApp->mouseY);
}

// The cursor position is read again here. Any action other than a press is reported as a release.
void onButton(GLFWwindow *w, int button, int action, int mods) {
    (void) mods;
    if (!runningApp) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    runningApp->mouseX = static_cast<int>(x);
    runningApp->mouseY = static_cast<int>(y);
    if (action == GLFW_PRESS)
        runningApp->mousePressed(runningApp->mouseX, runningApp->mouseY, button);
    else
        runningApp->mouseReleased(runningApp->mouseX, runningApp->mouseY, button);
}

void onResize(GLFWwindow *w, int width, int height) {
    (void) w;
    if (runningApp) runningApp->windowResized(width, height);
}

void onError(int code, const char *text) {
    ofLog(OF_LOG_ERROR, "GLFW error " + std::to_string(code) + ": " + text);
}

}  // namespace

// Seeding with the time XORed with the pid shifted by 16 gives two processes started in the same
// second different seeds. Every failure below returns with window still null, which makes ofRunApp
// return 1.
void ofSetupOpenGL(int width, int height, int mode) {
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 16));
    glfwSetErrorCallback(onError);
    if (!glfwInit()) {
        ofLog(OF_LOG_FATAL_ERROR, "ofSetupOpenGL: cannot start GLFW (no display?)");
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    // Fullscreen is used only when mode equals OF_FULLSCREEN; any other value opens a normal
    // window.
    GLFWmonitor *monitor = mode == OF_FULLSCREEN ? glfwGetPrimaryMonitor() : nullptr;
    window = glfwCreateWindow(width, height, "sonovar-protein", monitor, nullptr);
    if (!window) {
        ofLog(OF_LOG_FATAL_ERROR, "ofSetupOpenGL: cannot open a window");
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glewExperimental = GL_TRUE;
    // A GLEW failure is only logged as a warning, and setup carries on.
    GLenum err = glewInit();
    // GLEW_ERROR_NO_GLX_DISPLAY is harmless under Wayland; the entry points used
    // here are all OpenGL 1.x.
    if (err != GLEW_OK)
        ofLog(OF_LOG_WARNING,
              std::string("ofSetupOpenGL: GLEW: ") + reinterpret_cast<const char *>(glewGetErrorString(err)));
}

int ofGetWidth() {
    int w = 0, h = 0;
    if (window) glfwGetWindowSize(window, &w, &h);
    return w;
}

int ofGetHeight() {
    int w = 0, h = 0;
    if (window) glfwGetWindowSize(window, &w, &h);
    return h;
}

// Without a window, the app is deleted unused and 1 is returned.
int ofRunApp(ofBaseApp *app) {
    if (!window) {
        delete app;
        return 1;
    }
    runningApp = app;
    GLRenderer gl;
    ofw::setRenderer(&gl);
    glfwSetKeyCallback(window, onKey);
    glfwSetCursorPosCallback(window, onCursor);
    glfwSetMouseButtonCallback(window, onButton);
    glfwSetWindowSizeCallback(window, onResize);
    // Alpha blending is needed so the alpha-only glyph texture and translucent colours composite
    // over what was drawn before.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    app->setup();

    // Swap intervals are not honoured everywhere (a virtual display has no
    // vertical retrace), so the loop also keeps itself to about 60 frames a second.
    using clock = std::chrono::steady_clock;
    // 16667 microseconds is about 1/60 of a second.
    const auto frame = std::chrono::microseconds(16667);
    auto next = clock::now();
    while (!glfwWindowShouldClose(window)) {
        app->update();
        int fbw = 0, fbh = 0, ww = 0, wh = 0;
        glfwGetFramebufferSize(window, &fbw, &fbh);
        glfwGetWindowSize(window, &ww, &wh);
        // The viewport uses framebuffer pixels while the projection uses window units, so drawing
        // coordinates stay in window units when the framebuffer is larger, as on high-DPI
        // displays.
        glViewport(0, 0, fbw, fbh);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, ww, wh, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gl.clear(ofw::backgroundColor());
        app->draw();
        glfwSwapBuffers(window);
        glfwPollEvents();
        // The deadline advances by a fixed step. When the loop falls behind, the deadline resets
        // to now instead of rushing extra frames to catch up.
        next += frame;
        auto now = clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else
            next = now;
    }

    app->exit();
    ofSoundStreamClose();
    // runningApp is cleared before the delete so that a later callback cannot reach a freed app.
    // The renderer is cleared because gl is a local that is about to go out of scope.
    runningApp = nullptr;
    delete app;
    ofw::setRenderer(nullptr);
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
    return 0;
}
