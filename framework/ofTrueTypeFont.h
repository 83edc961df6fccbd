// A TrueType font rasterised once into an atlas of the printable ASCII glyphs.
#pragma once

#include <string>
#include <vector>

class ofTrueTypeFont {
public:
    ofTrueTypeFont();
    ~ofTrueTypeFont();
    ofTrueTypeFont(const ofTrueTypeFont &) = delete;
    ofTrueTypeFont &operator=(const ofTrueTypeFont &) = delete;

    // fontsize in points at dpi (0: 96). Only antialiased is honoured of the
    // rendering flags. Logs an error and returns false when the file cannot be
    // read as a font.
    bool loadFont(const std::string &filename, int fontsize, bool antialiased = true,
                  bool fullCharacterSet = true, bool makeContours = false, float simplifyAmt = 0.3f,
                  int dpi = 0);
    bool isLoaded() const { return loaded_; }

    // Text in the current colour, the pen starting at x with the baseline at y.
    // Characters outside printable ASCII are skipped.
    void drawString(const std::string &s, float x, float y) const;

    // Pixel width of the pen advance over s.
    float stringWidth(const std::string &s) const;

    struct Glyph {
        int left = 0, top = 0;       // bitmap offset from the pen and the baseline
        int width = 0, rows = 0;     // bitmap size in pixels
        int advance = 0;             // pen advance in pixels
        int atlasx = 0, atlasy = 0;  // bitmap position in the atlas
    };
    static constexpr int firstChar = 32, lastChar = 126;

    const Glyph *glyph(char c) const;
    int atlasWidth() const { return atlasw_; }
    int atlasHeight() const { return atlash_; }
    const std::vector<unsigned char> &atlas() const { return atlas_; }
    // The renderer's texture handle, made on first draw.
    mutable unsigned texture = 0;

private:
    bool loaded_ = false;
    mutable bool warned_ = false;
    std::vector<Glyph> glyphs_;
    std::vector<unsigned char> atlas_;  // 8-bit coverage, atlasw_ x atlash_
    int atlasw_ = 0, atlash_ = 0;
};
