#pragma once
// Fitting a message into a rectangle of a card as large as it goes, with its outline or shadow.
// Pure functions of their inputs and the shared card face: any thread may call them; the card
// renderer calls them from the threads it draws on, two card sets at a time.

#include "core/enums.hpp"
#include "core/records.hpp"
#include "render/line_candidates.hpp"
#include "render/text_layers.hpp"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// A rectangle of a card in pixels, origin top-left, y downward.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Box&) const = default;
};

// An image and where its top-left corner goes on the card (may lie outside the card).
struct TextLayer {
    QImage image;
    int left = 0;
    int top = 0;
};

// The typeset block: widest line's advance, height from the first line's top to the last line's
// bottom (descent and leading included), the widest line's left edge and the top of the block.
struct TextExtent {
    double width = 0;
    double height = 0;
    double minX = 0;
    double top = 0;
};

// Centred lines wrapped at words (inside a word when one word is too wide) in the card face.
TextExtent layoutExtent(const std::string& text, double fontPx, double wrapWidth);

// White glyphs on transparency, the widest line touching both side edges; two spare rows below.
QImage drawGlyphs(const std::string& text, double fontPx, double wrapWidth);

// The message fitted into `box`; nothing when the box is empty or there is no visible text.
// The fitted size keeps every word whole on its line, unless a single word is too wide for the
// box even at the smallest size: that word alone is broken.
std::optional<TextLayer> renderText(const std::string& message, const Box& box,
                                    const CardStyle& style);

// How tall the letters of the fitted message stand in `box`, in whole pixels: the cap height of
// the card face at the size the fitter chose, the height of a capital from its baseline to its
// top. Cards are set in capitals, so this is what a ruler held to a letter reads (letters of
// scripts the card face lacks, set in the fallback face, stand within a few percent of it).
// 0 when there is nothing to draw.
int letterHeight(const std::string& message, const Box& box);

namespace detail {
// What the fitter chose, for inspection.
struct TextFit {
    std::string text;
    int sizeIndex = 0; // font size = 0.144 x sizeIndex
    TextExtent extent;
};
std::optional<TextFit> fitText(const std::string& message, const Box& box);
// Whether a later candidate's score replaces the best one.
bool beatsBest(double score, double bestScore);
// The fitted glyphs with their outline masks, placed for `box`; what renderText composes.
std::optional<TextLayers> textLayers(const std::string& message, const Box& box,
                                     const CardStyle& style);
// The text of each typeset line, without the spaces and break that end it (emoji as their
// stand-ins).
std::vector<std::string> typesetLines(const std::string& text, double fontPx, double wrapWidth);
// The glyph runs of the typeset paragraph, each with the face it is drawn in.
QList<QGlyphRun> glyphRuns(const std::string& text, double fontPx, double wrapWidth);
} // namespace detail

} // namespace ambertide
