#pragma once
// Finds a page's link targets (<a href>) and image sources (<img src>) the way a browser's
// HTML parser reads the markup: tags in comments, scripts, styles, titles and text areas do
// not count, attribute values are decoded (character references, quotes, case of names), the
// first of two same-named attributes wins, and elements a browser drops (inside <select>) are
// left out. It reads the page once from start to end and keeps nothing but the current tag, so
// time and memory grow with the size of the page, whatever its nesting depth, its number of
// attributes or its errors.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// Calls found(isImage, value) for each target and source, in document order; the value is
// UTF-8 as written, not trimmed. Returns false when stop was set before the end.
bool ScanPageLinks(const char* data, std::size_t size, const std::function<void(bool, std::string&&)>& found,
                   const std::atomic<bool>* stop = nullptr);
