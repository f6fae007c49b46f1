// The text painter, the baked fonts and the image loaders, headless.

#include "app/ui/painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "app/ui/fonts.hpp"
#include "app/ui/image_loaders.hpp"
#include "app/ui/logo.hpp"
#include "app/ui/widgets/spinner.hpp"
#include "harness/gui_harness.hpp"

namespace vaelmoor {
namespace {

using ui::Anchor;
using ui::FontFamily;

// Shared by several tests as a text colour to look for again in what was painted.
constexpr ui::Rgba brown{80, 40, 20, 255};

// The painter hands back a rectangle placed by the anchor. With left_center the point gives the
// left edge and the vertical middle, so x 100 is where the text starts and y 200 runs through its
// centre. With center_center both coordinates are the middle.
TEST(Painter, AnchorsAtLeftCentreOrCentreCentreAndReturnsTheTextsRect) {
    test::GuiHarness harness;
    gui::Rect left{}, centred{};
    const auto& painted = harness.frame([&] {
        left = ui::paint_text({100, 200}, Anchor::left_center, {FontFamily::centaur, 18, brown}, "Signed in as");
        centred = ui::paint_text({640, 300}, Anchor::center_center, {FontFamily::trajan, 19, brown}, "News");
    });
    EXPECT_FLOAT_EQ(left.min.x, 100.0f);
    EXPECT_NEAR(left.center().y, 200.0f, 0.01f);
    EXPECT_NEAR(centred.center().x, 640.0f, 0.01f);
    EXPECT_NEAR(centred.center().y, 300.0f, 0.01f);
    // The rectangle is as high as the font size, 19 for a 19 point text, whatever the height of
    // the letters in it.
    EXPECT_FLOAT_EQ(centred.height(), 19.0f);

    auto news = painted.text("News");
    ASSERT_TRUE(news);
    EXPECT_EQ(news->family, FontFamily::trajan);
    EXPECT_FLOAT_EQ(news->size, 19.0f);
    EXPECT_EQ(news->colour, brown);
    // The glyphs lie inside the returned rectangle (whole points: Dear ImGui
    // snaps text positions).
    EXPECT_GE(news->bounds.min.x, std::floor(centred.min.x));
    EXPECT_LE(news->bounds.max.x, centred.max.x + 1.0f);
    auto signed_in = painted.text("Signed in as");
    ASSERT_TRUE(signed_in) << "spaces are read back from the glyph positions";
    EXPECT_EQ(signed_in->family, FontFamily::centaur);
}

TEST(Painter, ShadowComesFirstInTheShadowColour) {
    test::GuiHarness harness;
    const auto& painted = harness.frame([&] {
        ui::paint_shadowed_text({640, 678}, Anchor::center_center, {FontFamily::ui_bold, 15, {245, 230, 200, 255}},
                                "Checking for updates...");
    });
    // The two entries come back in paint order, so index 0 lies beneath index 1. A shadow painted
    // second would cover the text.
    const auto both = painted.texts_equal("Checking for updates...");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].colour, ui::text_shadow);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(both[1].colour, (ui::Rgba{245, 230, 200, 255}));
    EXPECT_EQ(both[1].family, FontFamily::ui_bold);
}

TEST(Painter, WrappedTextIsCentredOnItsAnchor) {
    test::GuiHarness harness;
    const std::string message = "Invalid email or password. Please check your details and try again.";
    gui::Rect rect{};
    const auto& painted = harness.frame([&] {
        rect = ui::paint_wrapped_text({640, 526}, 320, {FontFamily::centaur, 18, {165, 40, 35, 255}}, message);
    });
    EXPECT_LE(rect.width(), 320.0f);
    // A single line is as high as its font size, 18 here, so anything above 27 needs a second
    // line.
    EXPECT_GT(rect.height(), 18.0f * 1.5f) << "more than one line";
    EXPECT_NEAR(rect.center().x, 640.0f, 0.01f);
    EXPECT_NEAR(rect.center().y, 526.0f, 0.01f);
    int lines = 0;
    // Each comparison adds 0 or 1, which counts the recorded texts in the message's colour.
    // Wrapped lines are recorded one by one, so a wrapped message gives at least two.
    for (const auto& t : painted.texts) lines += t.colour == ui::Rgba{165, 40, 35, 255};
    EXPECT_GE(lines, 2);
}

TEST(Painter, FitsALabelToAWidthInHalfPointStepsDownToItsFloor) {
    test::GuiHarness harness;
    // The numbers are the width to fit (214), the size to start from (14), the floor (10) and the
    // step (0.5).
    const float fitted = ui::fit_font_size(FontFamily::trajan, "Sign in with Discord", 214, 14, 10, 0.5f);
    EXPECT_LE(ui::measure_text(FontFamily::trajan, fitted, "Sign in with Discord").x, 214.0f);
    // If the label had to shrink, one step larger must overflow, which shows that the largest
    // fitting size was chosen: a result of 12.5 means 13 is too wide. At 14 there is no larger
    // candidate to try.
    if (fitted < 14.0f) {
        EXPECT_GT(ui::measure_text(FontFamily::trajan, fitted + 0.5f, "Sign in with Discord").x, 214.0f);
    }
    // Doubling turns half points into whole numbers: 12.5 becomes 25 and leaves no remainder,
    // while 12.3 would become 24.6 and leave 0.6.
    EXPECT_FLOAT_EQ(std::fmod(fitted * 2.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(harness.layer().fonts.font(FontFamily::trajan, fitted)->FontSize, fitted) << "a baked size";

    // The floor wins over the width: a label that is still too long at 10 points gets 10, so a
    // caller cannot take the result as proof that the text fits.
    EXPECT_FLOAT_EQ(
        ui::fit_font_size(FontFamily::trajan, "Sign in with a very long provider name, far too long for any button",
                          214, 14, 10, 0.5f),
        10.0f);
}

TEST(Painter, SpinnerTurnsInsideItsRectangle) {
    test::GuiHarness harness;
    const gui::Rect rect{{627, 351}, {653, 377}};
    const ui::Rgba colour{245, 230, 200, 255};
    const auto& painted = harness.frame([&] { ui::spinner(rect, 26, colour); });
    // Without this check the loop below would pass when the spinner paints nothing, as it skips
    // shapes of other colours.
    ASSERT_TRUE(painted.has_shape(colour));
    for (const auto& shape : painted.shapes) {
        if (shape.colour != colour) continue;
        EXPECT_GE(shape.bounds.min.x, rect.min.x - 1);
        EXPECT_LE(shape.bounds.max.x, rect.max.x + 1);
        EXPECT_GE(shape.bounds.min.y, rect.min.y - 1);
        EXPECT_LE(shape.bounds.max.y, rect.max.y + 1);
    }
}

TEST(Fonts, EveryFamilyHasTheScreensPunctuationAndLatinExtendedA) {
    test::GuiHarness harness;
    for (FontFamily family :
         {FontFamily::trajan, FontFamily::centaur, FontFamily::tribal, FontFamily::ui_bold, FontFamily::proportional}) {
        // The first baked size stands for the whole family here.
        ImFont* font = harness.layer().fonts.font(family, ui::baked_sizes(family)[0]);
        ASSERT_TRUE(font);
        // The lookup without fallback returns null for a missing character. The ordinary lookup
        // would return the fallback glyph and hide the gap.
        for (ImWchar c : {u'•', u'—', u'…', u'é', u'ő', u'ž', u'€'})
            EXPECT_TRUE(font->FindGlyphNoFallback(c)) << static_cast<int>(family) << " lacks U+" << std::hex << c;
    }
}

TEST(Fonts, EveryBakedSizeIsItsOwnFontAndAScaleChangeRebakesThem) {
    test::GuiHarness harness;
    ImFont* trajan15 = harness.layer().fonts.font(FontFamily::trajan, 15.0f);
    ASSERT_TRUE(trajan15);
    EXPECT_FLOAT_EQ(trajan15->FontSize, 15.0f);
    EXPECT_NE(trajan15, harness.layer().fonts.font(FontFamily::trajan, 14.0f));
    // Half steps are exact in binary floating point, so the loop ends on 14.0 itself and covers
    // nine sizes, the same range the label fitting above may choose from.
    for (float size = 10.0f; size <= 14.0f; size += 0.5f)
        EXPECT_FLOAT_EQ(harness.layer().fonts.font(FontFamily::trajan, size)->FontSize, size);
    const float width_at_1 = ui::measure_text(FontFamily::trajan, 15.0f, "Create Account").x;

    harness.set_pixels_per_point(2.0f);
    const auto& painted = harness.frame([&] {
        ui::paint_text({100, 100}, Anchor::left_center, {FontFamily::trajan, 15, brown}, "Create Account");
    });
    // The font is looked up afresh after the scale change instead of reusing trajan15. The lookup
    // still takes points, so 15 at scale 2 finds a font of 30 pixels.
    ImFont* sharp = harness.layer().fonts.font(FontFamily::trajan, 15.0f);
    EXPECT_FLOAT_EQ(sharp->FontSize, 30.0f) << "baked in pixels at the new scale";
    EXPECT_FLOAT_EQ(harness.layer().fonts.pixels_per_point(), 2.0f);
    // Still 15 points: the layout does not move.
    auto text = painted.text("Create Account");
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(text->size, 15.0f);
    // The widths agree only within 5 percent, because advances baked at 30 pixels and halved need
    // not equal those baked at 15.
    EXPECT_NEAR(ui::measure_text(FontFamily::trajan, 15.0f, "Create Account").x, width_at_1, width_at_1 * 0.05f);

    // A change below 0.001 keeps the atlas.
    EXPECT_FALSE(ui::refresh_fonts_for_scale(harness.context(), 2.0005f));
    // The kept scale is still 2.0, so 2.002 differs by about 0.002, which is over the threshold,
    // and the call reports a rebake.
    EXPECT_TRUE(ui::refresh_fonts_for_scale(harness.context(), 2.002f));
}

TEST(ImageLoaders, TheLogoRendersWhiteAtTheSizeItIsShownAtOncePerSize) {
    test::GuiHarness harness;
    auto& images = harness.layer().images;
    images.install(ui::make_png_loader());
    images.install(ui::make_svg_loader());
    const auto bytes = ui::discord_logo_white_bytes();

    auto at20 = images.texture(ui::discord_logo_uri, bytes, 20, 20, harness.layer().upload);
    ASSERT_TRUE(at20);
    EXPECT_EQ(at20->width, 20u);
    const auto& pixels = harness.upload(at20->id)->image.pixels;
    int opaque = 0, white = 0;
    // Pixels are four bytes each, red, green, blue and alpha, so 20 by 20 gives 1600 bytes and the
    // loop visits 400 pixels. Partly transparent ones, as at smooth edges, are left out of both
    // counts.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] == 255) {
            ++opaque;
            white += pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
        }
    }
    // A blank image would have zero opaque and zero white pixels and pass the equality below, so a
    // minimum is required first.
    EXPECT_GT(opaque, 40);
    EXPECT_EQ(white, opaque);

    EXPECT_EQ(images.texture(ui::discord_logo_uri, bytes, 20, 20, harness.layer().upload)->id, at20->id) << "cached";
    auto at40 = images.texture(ui::discord_logo_uri, bytes, 40, 40, harness.layer().upload);
    ASSERT_TRUE(at40);
    EXPECT_NE(at40->id, at20->id);
    EXPECT_EQ(at40->width, 40u);
    // Three requests leave two entries, because address and size together pick the texture: the
    // repeated 20 by 20 request was answered from the first.
    EXPECT_EQ(images.cached(), 2u);
}

TEST(ImageLoaders, PaintingByAddressUsesTheDisplayScaleAndNothingWithoutALoader) {
    test::GuiHarness harness(2.0f);
    const gui::Rect icon{{520, 463}, {540, 483}};
    auto paint = [&] {
        ui::paint_image_bytes(ui::discord_logo_uri, ui::discord_logo_white_bytes(), icon, {150, 235, 180, 255});
    };
    // With no loader the painter draws nothing and does not fail. The same call succeeds once a
    // loader is installed, so the first outcome must not stick to the address.
    EXPECT_TRUE(harness.frame(paint).images.empty()) << "no SVG loader installed";

    harness.layer().images.install(ui::make_svg_loader());
    const auto& painted = harness.frame(paint);
    ASSERT_EQ(painted.images.size(), 1u);
    EXPECT_EQ(painted.images[0].rect, icon);
    EXPECT_EQ(painted.images[0].tint, (ui::Rgba{150, 235, 180, 255}));
    // The icon spans 520 to 540, which is 20 points, and is rendered 40 pixels wide at scale 2,
    // while the recorded rectangle stays in points.
    EXPECT_EQ(harness.upload(painted.images[0].texture)->image.width, 40u) << "20 points at 2 pixels a point";
}

TEST(ImageLoaders, BadBytesGiveNoTextureAndAreNotRetried) {
    test::GuiHarness harness;
    auto& images = harness.layer().images;
    images.install(ui::make_png_loader());
    images.install(ui::make_svg_loader());
    const std::vector<std::uint8_t> junk(10, 'x');
    EXPECT_FALSE(images.texture("bytes://broken.svg", junk, 16, 16, harness.layer().upload));
    // Documents that parse but have nothing to draw, or no size to fit.
    const std::string_view path = R"(<path d="M0 0h8v8H0z"/>)";
    // The documents with a zero width or height do contain a drawable path, so it is their size
    // that has to stop them, not a lack of content.
    const std::vector<std::string> empty_documents = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><g/></svg>)",
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0">)") + std::string(path) + "</svg>",
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="0">)") + std::string(path) + "</svg>",
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 16">)") + std::string(path) + "</svg>",
        "",
    };
    // The index gives each document an address of its own, so a result remembered for one cannot
    // answer for the next.
    for (std::size_t i = 0; i < empty_documents.size(); ++i) {
        const auto& document = empty_documents[i];
        const std::vector<std::uint8_t> bytes(document.begin(), document.end());
        EXPECT_FALSE(
            images.texture("bytes://empty" + std::to_string(i) + ".svg", bytes, 16, 16, harness.layer().upload))
            << document;
    }
    EXPECT_FALSE(images.texture("bytes://broken.png", junk, 16, 16, harness.layer().upload));
    EXPECT_FALSE(images.texture("bytes://unknown.gif", junk, 16, 16, harness.layer().upload));
    // Every failure above has to stop before the upload, so no empty texture is ever created.
    EXPECT_EQ(harness.upload_count(), 0u);
}

}  // namespace
}  // namespace vaelmoor
