#pragma once
// The fixed look of the operator window: named colours, gradients, panels, button styles and the
// wordmark. Main thread only (Qt GUI objects); the colours and gradients are built once, on
// first use, and shared.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGradient>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class QApplication;
class QLabel;
class QPainter;
class QVariantAnimation;

namespace ambertide {

class Brand {
public:
    static const QColor& magenta();
    static const QColor& violet();
    static const QColor& lavender();
    static const QColor& cardTint();
    static const QColor& coral();
    // White at 65 %.
    static const QColor& supporting();

    // Gradients in the bounding box of whatever they fill.
    static const QGradient& primaryGradient();
    static const QGradient& cancelGradient();
    static const QGradient& windowBackground();
    // Centred on the sheet, radius 0 to 700.
    static const QGradient& sheetBackground();

    // Colours that the status words and dots share across the window.
    static const QColor& green();
    static const QColor& orange();
    static const QColor& grey();
    // The tally red of whatever is on air.
    static const QColor& tally();

    // `color` with the given opacity.
    static QColor alpha(const QColor& color, double opacity);
    // The system sans face at a size in device-independent pixels.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // The dark Fusion palette, the window background and the default font.
    static void apply(QApplication& application);

    // Whether pressed buttons stay still: the desktop's animation setting is off, or a test
    // said so.
    static bool reduceMotion();
    static void setReduceMotion(std::optional<bool> value);
};

// Sets the text colour in a way that style sheets of the widget's parents do not override.
void setTextColor(QWidget& widget, const QColor& color);
// A plain-text label in the given font and colour.
QLabel* brandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// A rounded panel filled with the card tint, a 1-pixel border and an optional outer glow.
struct BrandPanelLook {
    double tintOpacity = 0.15;
    QColor border = Brand::alpha(Qt::white, 0.2);
    double radius = 12;
    // Transparent: no glow.
    QColor glow = Qt::transparent;
    double glowRadius = 8;

    bool operator==(const BrandPanelLook&) const = default;
};
void paintBrandPanel(QPainter& painter, const QRectF& rect, const BrandPanelLook& look);

// Black at 40 % with a 1-pixel magenta border at 30 %, its content padded on every side.
class BrandContentPanel : public QFrame {
public:
    BrandContentPanel(int padding, double cornerRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius;
};

enum class ButtonStyle { PrimaryGradient, Secondary, Destructive, Cancel };

// A push button in one of the four brand styles, with the press effect: 0.96 scale, eased over
// 0.1 s, none while disabled or when motion is reduced.
class BrandButton : public QPushButton {
public:
    BrandButton(const QString& text, ButtonStyle style, QWidget* parent = nullptr);

    ButtonStyle style() const { return buttonStyle; }
    // The current scale of the press effect: 1 at rest, 0.96 fully pressed.
    double pressScale() const { return scale; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double target);

    ButtonStyle buttonStyle;
    double scale = 1.0;
    QVariantAnimation* animation;
};

class BrandWordmark {
public:
    // The picture as shipped, loaded once from the first place that has it; null when none does.
    static const QImage& image();
    // The first of `candidates` that loads, else a null image.
    static QImage load(const QStringList& candidates);
    // Qt resources first, then the resource folders beside the program and in the data
    // directories, each before its "Brands" subfolder.
    static QStringList candidates();
};

// The wordmark tinted lavender, fitted into its size with proportions kept; empty without it.
class BrandWordmarkView : public QWidget {
public:
    BrandWordmarkView(int maxHeight, int maxWidth, QWidget* parent = nullptr,
                      const QImage& picture = BrandWordmark::image());

    bool hasPicture() const { return !tinted.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage tinted;
    QSize fitted{0, 0};
};

} // namespace ambertide
