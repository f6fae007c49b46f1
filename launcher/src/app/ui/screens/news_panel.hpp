#pragma once

#include <string>
#include <vector>

namespace vaelmoor {
class LauncherApp;
}

namespace vaelmoor::ui {

// The news panel: the scroll area with the news lines, its two buttons and
// its thumb. Registers the panel's rectangle as interactive.
void draw_news_panel(LauncherApp& app, const std::vector<std::string>& lines);

// The largest scroll offset for a content of `content` points in a view of
// `view` points, and the thumb's length in the 373-point track.
float largest_news_offset(float content, float view);
float news_thumb_length(float content, float view);

}  // namespace vaelmoor::ui
