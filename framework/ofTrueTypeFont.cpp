/*
 * Rasterises characters 32 to 126 with FreeType into an 8-bit coverage atlas and keeps per-glyph
 * metrics, which glyph() and stringWidth() read back. loadFont renders every character into its
 * own bitmap and closes FreeType. It then packs the bitmaps left to right in rows of a
 * 256-pixel-wide atlas whose height is rounded up to a power of two, and copies them in. After a
 * failed load the font stays unloaded, and glyph() returns null for every character.
 */
#include "ofTrueTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "ofLog.h"

ofTrueTypeFont::ofTrueTypeFont() = default;
ofTrueTypeFont::~ofTrueTypeFont() = default;

const ofTrueTypeFont::Glyph *ofTrueTypeFont::glyph(char c) const {
    // The cast through unsigned char sends bytes above 127 to 128 to 255, outside the range,
    // instead of to negative values.
    int i = static_cast<unsigned char>(c);
    if (!loaded_ || i < firstChar || i > lastChar) return nullptr;
    // glyphs_ holds one entry per character, in order from firstChar, so the offset indexes it
    // directly.
    return &glyphs_[i - firstChar];
}

float ofTrueTypeFont::stringWidth(const std::string &s) const {
    float w = 0;
    for (char c : s)
        if (const Glyph *g = glyph(c)) w += g->advance;
    return w;
}

bool ofTrueTypeFont::loadFont(const std::string &filename, int fontsize, bool antialiased,
                              bool fullCharacterSet, bool makeContours, float simplifyAmt, int dpi) {
    (void) fullCharacterSet, (void) makeContours, (void) simplifyAmt;
    // Reset first, so a reload that fails leaves the font unloaded rather than holding the old
    // glyphs.
    loaded_ = false;
    glyphs_.clear();
    atlas_.clear();
    if (dpi <= 0) dpi = 96;

    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        ofLog(OF_LOG_ERROR, "ofTrueTypeFont: cannot start FreeType");
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, filename.c_str(), 0, &face)) {
        ofLog(OF_LOG_ERROR, "ofTrueTypeFont: cannot load font \"" + filename + "\"");
        FT_Done_FreeType(lib);
        return false;
    }
    // The char size is in 26.6 fixed point, hence points times 64; a width of 0 means the same as
    // the height.
    FT_Set_Char_Size(face, 0, fontsize * 64, dpi, dpi);

    // Render every glyph once, then pack them row by row with a one-pixel gap
    // so that linear filtering never bleeds a neighbour in.
    struct Bitmap {
        Glyph g;
        std::vector<unsigned char> pixels;
    };
    std::vector<Bitmap> bitmaps;
    const FT_Int32 flags = FT_LOAD_RENDER | (antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    for (int c = firstChar; c <= lastChar; ++c) {
        Bitmap b;
        // A character FreeType cannot load keeps a zero-size Glyph, so every code in the range
        // still has its entry.
        if (FT_Load_Char(face, c, flags) == 0) {
            FT_GlyphSlot slot = face->glyph;
            FT_Bitmap &bm = slot->bitmap;
            b.g.left = slot->bitmap_left;
            b.g.top = slot->bitmap_top;
            b.g.width = static_cast<int>(bm.width);
            b.g.rows = static_cast<int>(bm.rows);
            // advance.x is in 26.6 fixed point; shifting right by 6 drops the fractional pixel.
            b.g.advance = static_cast<int>(slot->advance.x >> 6);
            b.pixels.resize(static_cast<size_t>(b.g.width) * b.g.rows);
            for (int y = 0; y < b.g.rows; ++y)
                for (int x = 0; x < b.g.width; ++x) {
                    const unsigned char *row = bm.buffer + y * bm.pitch;
                    // Monochrome bitmaps pack eight pixels per byte, most significant bit first.
                    // Each bit expands to 0 or 255, so both modes give the same coverage range.
                    unsigned char v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                          ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                          : row[x];
                    b.pixels[static_cast<size_t>(y) * b.g.width + x] = v;
                }
        }
        bitmaps.push_back(std::move(b));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    atlasw_ = 256;
    int x = 1, y = 1, rowh = 0;
    for (Bitmap &b : bitmaps) {
        // Wraps when the glyph and its one-pixel gap would pass the width. At x = 240 a 20-wide
        // glyph needs 261 > 256, so it starts a new row at y plus the tallest glyph plus 1.
        if (x + b.g.width + 1 > atlasw_) {
            x = 1;
            y += rowh + 1;
            rowh = 0;
        }
        b.g.atlasx = x;
        b.g.atlasy = y;
        x += b.g.width + 1;
        rowh = std::max(rowh, b.g.rows);
    }
    atlash_ = 1;
    while (atlash_ < y + rowh + 1) atlash_ *= 2;
    atlas_.assign(static_cast<size_t>(atlasw_) * atlash_, 0);
    for (Bitmap &b : bitmaps) {
        for (int r = 0; r < b.g.rows; ++r)
            std::copy_n(b.pixels.begin() + static_cast<long>(r) * b.g.width, b.g.width,
                        atlas_.begin() + static_cast<long>(b.g.atlasy + r) * atlasw_ + b.g.atlasx);
        glyphs_.push_back(b.g);
    }
    // Zero marks that no texture has been made for this atlas yet.
    texture = 0;
    loaded_ = true;
    return true;
}
